// kavro-xr-capture info on a clean, a cut, a corrupt and a foreign file:
// what it prints and its exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/capture/capture_test_support.h"

#ifndef KAVRO_CAPTURE_TOOL
#error "the build names the kavro-xr-capture command"
#endif

namespace {

// Runs the command as a child process and checks its merged output and its exit code. One sample
// capture, written by the suite's setup, serves all the tests; the cut and corrupt files are made
// from a copy of its bytes under other names, so the tests do not depend on their order.
struct ToolRun {
  // This is -1 when popen fails or the child did not end by exiting, as after a signal.
  int exit_code;
  std::string output;  // stdout and stderr
};

ToolRun RunTool(const std::string& arguments) {
  // A shell splits this line, so the caller must quote an argument that holds spaces or shell
  // characters.
  const std::string command = std::string(KAVRO_CAPTURE_TOOL) + " " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "cannot run " + command};
  ToolRun run{-1, ""};
  char chunk[4096];
  // Reading to the end before pclose lets the child write all it has; closing earlier could end it
  // with SIGPIPE and lose its exit code.
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
  const int status = pclose(pipe);
  // pclose returns a wait status, not the code itself: on Linux an exit with 3 arrives as 768.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Each text may stand anywhere in the output, so neither order nor whole lines are checked. A
// missing one does not stop the loop, so one run reports them all.
void ExpectLines(const ToolRun& run, std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n--- output:\n" << run.output;
  }
}

class CaptureInfo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    path_ = new std::string(capture_test::ScratchPath("info.kxcap"));
    // The first test expects these settings in the tool's Settings line, so a change here needs
    // one there.
    capture_test::WriteSample(*path_, "frames=all,buffer=getFocalLength:16");
  }
  static std::string* path_;
};
std::string* CaptureInfo::path_ = nullptr;

TEST_F(CaptureInfo, ACleanCaptureShowsItsContentsAndExitsZero) {
  const ToolRun run = RunTool("info " + *path_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The counts must agree: 10 calls, 4 events and 4 frames make 18 records, and the header and the
  // end record make 20.
  ExpectLines(run, {
                       "Format      1.1, written by kavro_capture 1.1",
                       "Runtime     \"Test runtime\" by \"aaaaaaaa",
                       "API version -7",
                       "Filled      6 of 83 slots",
                       "Settings    frames=all,compression=1,queue=32M,flush=50,"
                       "buffer=getFocalLength:16",
                       "Duration    ",
                       "Records     10 slot calls, 4 events, 4 camera frames, 0 drops records",
                       "Slots seen  10",
                       "    3 getHeadPose ",
                       "   35 getConfigByName ",
                       "   57 getFocalLength ",
                       "Events      USB status 1, brightness 1, sensor 1, rotation 1",
                       "Frames      4 recorded (frames 0 to 3 of the runtime's), 0 skipped",
                       "  64x48, 4608 bytes: 3 frames",
                       "  64x48, 3000 bytes: 1 frames",
                       "(2 deflated, 1 raw, 1 null)",
                       "Dropped     0 slot calls, 0 events, 0 camera frames",
                       "Ending      clean: 20 records, the header and the end record included",
                   });
}

TEST_F(CaptureInfo, ACutOrCorruptCaptureCountsWhatCameBeforeAndSaysWhere) {
  std::vector<uint8_t> bytes = capture_test::FileBytes(*path_);
  const std::string cut = capture_test::ScratchPath("info-cut.kxcap");
  // Five bytes less breaks only the end record, which is why 19 of the 20 records still count as
  // whole.
  capture_test::WriteFile(cut, bytes.data(), bytes.size() - 5);
  ToolRun run = RunTool("info " + cut);
  EXPECT_EQ(run.exit_code, 3) << run.output;
  ExpectLines(run,
              {"Records     10 slot calls, 4 events, 4 camera frames", "Ending      cut at byte",
               "the last record is incomplete", "19 whole records read"});

  const std::string corrupt = capture_test::ScratchPath("info-corrupt.kxcap");
  // The vector still holds the whole capture, so these bytes follow a valid end record and must
  // give 4, not the 3 of a cut file.
  bytes.insert(bytes.end(), {0x0a, 0x02, 0x2a, 0x00});
  capture_test::WriteFile(corrupt, bytes.data(), bytes.size());
  run = RunTool("info " + corrupt);
  EXPECT_EQ(run.exit_code, 4) << run.output;
  ExpectLines(run, {"Ending      corrupt at byte", "data after the end record"});
}

TEST_F(CaptureInfo, WhatIsNoCaptureOrNoFileExitsOneAndBadUsageTwo) {
  const std::string text = capture_test::ScratchPath("info-text.txt");
  const std::string words = "hello\n";
  capture_test::WriteFile(text, reinterpret_cast<const uint8_t*>(words.data()), words.size());
  ToolRun run = RunTool("info " + text);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  ExpectLines(run, {"not a capture"});
  run = RunTool("info " + capture_test::ScratchPath("missing.kxcap"));
  EXPECT_EQ(run.exit_code, 1) << run.output;
  ExpectLines(run, {"cannot open"});
  // The file is a good capture, so only the unknown subcommand can cause this exit code.
  run = RunTool("show " + *path_);
  EXPECT_EQ(run.exit_code, 2) << run.output;
  ExpectLines(run, {"usage: kavro-xr-capture info FILE"});
  EXPECT_EQ(RunTool("--help").exit_code, 0);
}

}  // namespace
