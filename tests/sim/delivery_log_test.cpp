// The comparison files of the managed callbacks: the digest is 64-bit
// FNV-1a as published (its test vectors), and the lines keep every value's
// bits.
#include "tools/sim/host/delivery_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/rig/scratch_folder.h"

namespace {

using kavro::simhost::DeliveryLog;
using kavro::simhost::Fnv1a64;

// Hashes the characters without the terminating zero.
uint64_t Digest(const char* text) {
  return Fnv1a64(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

TEST(DeliveryLog, TheDigestIsFnv1a64) {
  EXPECT_EQ(Digest(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(Digest("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(Digest("foobar"), 0x85944171f73967e8ull);
}

// A file that cannot be opened gives an empty text, so a missing log shows as a failed comparison.
std::string Text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DeliveryLog, LinesKeepEveryBitInArrivalOrder) {
  const std::string dir = rig::ScratchFolder();
  std::string error;
  DeliveryLog::Number("usb_status", 1);  // before the files: dropped
  ASSERT_TRUE(DeliveryLog::Open(dir, &error)) << error;
  // All bits set, none, the bits of a float NaN, and the top bit alone: values that a detour
  // through a signed or floating-point type could change or print differently.
  const uint64_t sensor[4] = {~0ull, 0, 0x7fc00000ull, 0x8000000000000000ull};
  DeliveryLog::Words("sensor", sensor, 4);
  DeliveryLog::Number("brightness", -5);
  // Passes three of the four words; the row still ends in a comma, so it has as many fields as the
  // header.
  DeliveryLog::Words("rotation", sensor, 3);
  // The leading zero of the digest must survive, as the column is 16 digits wide. The size is that
  // of an NV21 frame: 640 * 480 * 3 / 2 = 460800.
  DeliveryLog::Frame("nv21", 640, 480, 460800, 0x0123456789abcdefull, -2);
  ASSERT_TRUE(DeliveryLog::Close(&error)) << error;
  DeliveryLog::Number("usb_status", 0);  // after: dropped
  EXPECT_EQ(Text(dir + "/events.csv"),
            "kind,value1,value2,value3,value4\n"
            "sensor,0xffffffffffffffff,0x0,0x7fc00000,0x8000000000000000\n"
            "brightness,-5,,,\n"
            "rotation,0xffffffffffffffff,0x0,0x7fc00000,\n");
  EXPECT_EQ(Text(dir + "/camera-frames.csv"),
            "form,width,height,bytes,fnv1a64,value\n"
            "nv21,640,480,460800,0123456789abcdef,-2\n");
}

TEST(DeliveryLog, AKilledSessionKeepsEveryLineWritten) {
  const std::string dir = rig::ScratchFolder();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    // _exit keeps the child from running the parent's exit handlers or the remaining tests; the
    // parent sees status 1.
    if (!DeliveryLog::Open(dir, &error)) _exit(1);
    const uint64_t words[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) DeliveryLog::Words("rotation", words, 3);
    DeliveryLog::Frame("argb", 64, 48, 12288, 0xfeedull, 7);
    // SIGKILL cannot be caught, so lines still in a buffer of the process would be lost and
    // missing below.
    raise(SIGKILL);  // as Android ends an app: nothing flushed at exit
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Makes sure the child died by the signal, not by a failed Open, before its files are compared.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(Text(dir + "/events.csv"),
            "kind,value1,value2,value3,value4\n"
            "rotation,0x1,0x2,0x3,\n"
            "rotation,0x1,0x2,0x3,\n"
            "rotation,0x1,0x2,0x3,\n");
  EXPECT_EQ(Text(dir + "/camera-frames.csv"),
            "form,width,height,bytes,fnv1a64,value\n"
            "argb,64,48,12288,000000000000feed,7\n");
}

}  // namespace
