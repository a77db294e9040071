// A complete capture is a Capture message of capture.proto: Debian's protoc,
// run as capture.proto's own comment says from the source tree's root,
// decodes the sample capture with every field known by name (a field number
// the encoder got wrong would show as a bare number) and the values as
// written, a settings text that is not UTF-8 included.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/capture/capture_test_support.h"

#ifndef KAVRO_PROTOC
#error "the build names protoc (empty when it is not installed)"
#endif
#ifndef KAVRO_SOURCE_DIR
#error "the build names the source tree's root"
#endif

namespace {

TEST(CaptureProtoc, ProtocDecodesACompleteCaptureByName) {
  if (std::string(KAVRO_PROTOC).empty()) {
    GTEST_SKIP() << "protoc is not installed (Debian package protobuf-compiler)";
  }
  const std::string path = capture_test::ScratchPath("protoc.kxcap");
  // A Latin-1 file name in the settings: bytes that are no UTF-8.
  capture_test::WriteSample(path, "file=/data/caf\xe9.kxcap");

  // The command as capture.proto's comment gives it.
  std::ifstream proto(std::string(KAVRO_SOURCE_DIR) + "/tools/capture/capture.proto");
  std::string command;
  for (std::string line; command.empty() && std::getline(proto, line);) {
    const size_t at = line.find("protoc --decode=");
    if (at != std::string::npos) command = line.substr(at);
  }
  ASSERT_NE(command.find(" < FILE"), std::string::npos) << command;
  command.replace(command.find("protoc "), 7, std::string(KAVRO_PROTOC) + " ");
  command.replace(command.find(" < FILE"), 7, " < '" + path + "'");
  command = "cd '" KAVRO_SOURCE_DIR "' && " + command + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << text;

  // Unknown fields print as their numbers instead of a name: there must be none.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(' ');
    EXPECT_FALSE(start != std::string::npos &&
                 std::isdigit(static_cast<unsigned char>(line[start])))
        << line;
  }
  for (const char* expected :
       {"magic: \"kavro-xr-capture\"",
        "format_major: 1",
        "format_minor: 1",
        "recorder: \"kavro_capture 1.1\"",
        "crc32c: ",
        "api_version: -7",
        "runtime_name: \"Test runtime\"",
        "filled_slot: 57",
        "settings: \"frames=all,compression=1,queue=32M,flush=50,file=/data/caf\\351.kxcap\"",
        "slot: 3",
        "integer: 5016666666",
        "pointer: true",
        "null: true",
        "text: \"yy_ost\"",
        "float_bits: 2141192193",
        "not_recorded: true",
        "integer: -9223372036854775808",
        "kind: USB_STATUS",
        "kind: GLASS_BRIGHTNESS",
        "kind: SENSOR",
        "word: 18446744073709551615",
        "kind: ROTATION",
        "encoding: DEFLATE\n",
        "encoding: DEFLATE_NV21_DELTA",
        "width: 64",
        "null_frame: true",
        "end {",
        "camera_frames: 4"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
}

}  // namespace
