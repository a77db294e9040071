// kavro-xr-capture, run as a command: info on a clean, a cut, a corrupt and
// a foreign file; export, diff, trim and verify end to end, from files and
// from standard input; what each prints and its exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/capture/capture_test_support.h"
#include "tools/capture/crc32c.h"
#include "tools/capture/float_text.h"
#include "tools/capture/record_codec.h"
#include "tools/capture/slot_call.h"
#include "tools/foundation/boot_clock.h"

#ifndef KAVRO_CAPTURE_TOOL
#error "the build names the kavro-xr-capture command"
#endif

namespace {

// Runs the command line tool through a shell and judges it by its exit code and by pieces of what
// it prints. The tests write a sample capture, make changed, cut or trimmed copies of it, and pass
// those to the tool's verbs. The exit codes they expect are 0 for success, 1 for a file that
// cannot be opened, read as a capture or written, 2 for bad usage, 3 for a cut capture, 4 for a
// corrupt one and 5 for captures that differ. One fixture shares a single sample among its tests,
// the other gives each test a folder of its own.
struct ToolRun {
  int exit_code;
  std::string output;  // stdout and stderr
};

// shell: what the shell runs before the tool (a limit, say).
ToolRun RunTool(const std::string& arguments, const std::string& shell = "") {
  // The arguments reach the shell unquoted. Redirections and pipes in them therefore work, and a
  // path with a blank in it would fall apart.
  const std::string command = shell + std::string(KAVRO_CAPTURE_TOOL) + " " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "cannot run " + command};
  ToolRun run{-1, ""};
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
  // The output has been read to its end by now. Closing earlier could break the pipe under a tool
  // that is still writing, and its exit status would then tell of that instead.
  const int status = pclose(pipe);
  // An exit code of -1 means that the shell could not be started or did not exit normally; the
  // tool cannot return it, as exit codes run from 0 to 255.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Looks for each text anywhere in the output, so a piece of a line is enough and the order does
// not matter. A failure prints the whole output.
void ExpectLines(const ToolRun& run, std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n--- output:\n" << run.output;
  }
}

// The sample is written once, before the first test of the suite, and shared by all of them. A
// test must only read it and write its changed copies under other names.
class CaptureInfo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    path_ = new std::string(capture_test::ScratchPath("info.kxcap"));
    capture_test::WriteSample(*path_, "frames=all,buffer=getFocalLength:16");
  }
  static std::string* path_;
};
// Being a bare pointer, it has no constructor or destructor to run outside main. SetUpTestSuite
// sets it before any test uses it.
std::string* CaptureInfo::path_ = nullptr;

TEST_F(CaptureInfo, ACleanCaptureShowsItsContentsAndExitsZero) {
  const ToolRun run = RunTool("info " + *path_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The numbers hang together: 10 calls, 4 events and 4 frames with the header and the end record
  // make 20 records, and 2 deflated, 1 raw and 1 null frame make the 4.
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
  // Five bytes fewer end the file inside the end record, so the 19 records before it are still
  // whole and counted.
  capture_test::WriteFile(cut, bytes.data(), bytes.size() - 5);
  ToolRun run = RunTool("info " + cut);
  EXPECT_EQ(run.exit_code, 3) << run.output;
  ExpectLines(run,
              {"Records     10 slot calls, 4 events, 4 camera frames", "Ending      cut at byte",
               "the last record is incomplete", "19 whole records read"});

  const std::string corrupt = capture_test::ScratchPath("info-corrupt.kxcap");
  // A framed record of two bytes, an empty drops record, put after the end record. Its shape is
  // right; its place is what makes the capture corrupt, since nothing may follow the end.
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
  run = RunTool("show " + *path_);
  EXPECT_EQ(run.exit_code, 2) << run.output;
  ExpectLines(run, {"usage: kavro-xr-capture info [FILE]"});
  EXPECT_EQ(RunTool("--help").exit_code, 0);
}

// ---- The verbs.

using namespace kavro::capture;  // NOLINT
using kavro::tools::BootTimeNs;

// getline takes off the line breaks, and a break at the very end adds no empty line, so the size
// is the number of lines printed.
std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A capture's records, changed by change (false: left out), written again.
template <typename Change>
std::string Rewritten(const std::string& from, const std::string& name, Change change) {
  // The header is copied as it is and never passed to change. The end record keeps the counts of
  // the source, also when change leaves a record out.
  const capture_test::ReadBack back = capture_test::ReadAll(from);
  RecordEncoder encoder;
  std::vector<uint8_t> bytes;
  encoder.Header(back.header, &bytes);
  // Taken by value: change works on a copy, and the records read stay as they were.
  for (Record r : back.records) {
    if (!change(&r)) continue;
    switch (r.kind) {
      case RecordKind::kSlotCall:
        encoder.SlotCall(r.slot_call, &bytes);
        break;
      case RecordKind::kEvent:
        encoder.Event(r.event, &bytes);
        break;
      case RecordKind::kCameraFrame:
        // The reader hands over the frame's bytes decoded, whatever the file held. The encoding
        // must say raw to match them, or a reader would try to inflate plain pixels.
        r.camera_frame.encoding = FrameEncoding::kRaw;
        encoder.CameraFrame(r.camera_frame, r.camera_frame.data.data(), r.camera_frame.data.size(),
                            &bytes);
        break;
      default:
        // The sample holds no drops or unknown records, so only End comes here. A source with
        // other kinds would need cases for them, as this branch writes whatever reaches it as an
        // end record.
        encoder.End(r.end, &bytes);
        break;
    }
  }
  const std::string path = capture_test::ScratchPath(name);
  capture_test::WriteFile(path, bytes.data(), bytes.size());
  return path;
}

TEST_F(CaptureInfo, ExportGivesEachKindAsCsvOrJsonLinesWithEveryBit) {
  ToolRun run = RunTool("export poses " + *path_);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The sample's pose: a NaN with a payload, -0, the smallest subnormal...
  EXPECT_EQ(OutputLines(run.output),
            std::vector<std::string>(
                {"slot,name,begin_ns,stamp_ns,result,qx,qy,qz,qw,px,py,pz",
                 "3,getHeadPose,5000000000,5016666666,0,0x7fc12345,-0,1e-45,1,-0.5,3.4028235e+38,"
                 "0xff800000"}));
  float back = 0;
  // The smallest subnormal single is 2 to the power of -149, about 1.4e-45. The short text 1e-45
  // is enough, because no other float lies closer to it.
  ASSERT_TRUE(ParseFloatText("1e-45", &back));
  EXPECT_EQ(back, std::nextafter(0.0f, 1.0f));

  // From standard input, as JSON lines.
  run = RunTool("export frames --json < " + *path_);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::string> lines = OutputLines(run.output);
  // JSON has no heading line, so four frames make four lines and lines[1] is the second frame. The
  // CSV of the four events below has five.
  ASSERT_EQ(lines.size(), 4u) << run.output;
  const std::vector<uint8_t> noise = capture_test::NoiseFrame(2);
  char crc[16];
  // The checksum is taken over the frame's own bytes, not over the record that holds them.
  std::snprintf(crc, sizeof crc, "%08x", Crc32c(0, noise.data(), noise.size()));
  EXPECT_NE(lines[1].find("\"encoding\":\"raw\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(std::string("\"crc32c\":\"") + crc + "\""), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[3].find("\"null_frame\":1"), std::string::npos) << lines[3];

  run = RunTool("export events " + *path_);
  lines = OutputLines(run.output);
  ASSERT_EQ(lines.size(), 5u) << run.output;
  EXPECT_EQ(lines[0], "kind,thread,time_ns,word1,word2,word3,word4");
  // Named as info, the simulator's events.csv and the replay name it.
  EXPECT_EQ(lines[2].substr(0, lines[2].find(',')), "brightness") << lines[2];
  // -5 as a 64-bit word is 2 to the 64th less 5, which ends in fb. The event has one word, so the
  // other three columns stay empty but keep their commas.
  EXPECT_EQ(lines[2].substr(lines[2].find(",5000210000,")), ",5000210000,0xfffffffffffffffb,,,")
      << "a brightness of -5, every bit";
  run = RunTool("export calls --json " + *path_);
  lines = OutputLines(run.output);
  ASSERT_EQ(lines.size(), 10u) << run.output;
  // Each argument carries its kind: a text as s: with its bytes in hex, an integer as i:, and a
  // pointer by that word alone, without its address.
  EXPECT_NE(lines[2].find("\"arguments\":[\"s:79795f6f7374\",\"pointer\",\"i:40000\"]"),
            std::string::npos)
      << lines[2];
  EXPECT_NE(lines[3].find("\"outputs\":[\"1:not_recorded\"]"), std::string::npos) << lines[3];
  EXPECT_EQ(RunTool("export everything " + *path_).exit_code, 2);
}

TEST_F(CaptureInfo, DiffComparesWhatTheRuntimeAnsweredAndDelivered) {
  ToolRun run = RunTool("diff " + *path_ + " - < " + *path_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectLines(run, {"alike: identity, slot answers, poses, frames and events"});

  // The same session recorded again differs in its times and threads only:
  // alike.
  const std::string again = Rewritten(*path_, "diff-again.kxcap", [](Record* r) {
    // These lines touch the members of all three kinds whatever kind the record is. That does no
    // harm, since Rewritten encodes only the member that belongs to the kind.
    r->slot_call.begin_ns += 7;
    r->slot_call.thread += 1;
    r->event.time_ns += 7;
    r->camera_frame.time_ns += 7;
    return true;
  });
  // The frames of the second file are stored raw where the first has some deflated, so this also
  // shows that diff compares contents and not encodings.
  EXPECT_EQ(RunTool("diff " + *path_ + " " + again).exit_code, 0);

  // Limits the change to the first pose call, which is why the message says number 1. It is
  // captured by reference because Rewritten takes its function by value.
  bool changed = false;
  const std::string pose = Rewritten(*path_, "diff-pose.kxcap", [&changed](Record* r) {
    if (!changed && r->kind == RecordKind::kSlotCall &&
        r->slot_call.slot == KAVRO_SLOT_getHeadPose) {
      // Flips the lowest bit of the first byte. The first float, 0x7fc12345, is stored with its
      // low byte first as 45 23 c1 7f, and 45 becomes 44: the two poses shown below.
      r->slot_call.outputs[0].bytes[0] ^= 1;
      changed = true;
    }
    return true;
  });
  run = RunTool("diff " + *path_ + " " + pose);
  EXPECT_EQ(run.exit_code, 5) << run.output;
  ExpectLines(run, {"poses differ: getHeadPose, number 1: A result i:0, pose 4523c17f",
                    "; B result i:0, pose 4423c17f"});
  EXPECT_EQ(run.output.find("frames differ"), std::string::npos) << run.output;

  // Frames stored raw are alike; a frame left out is not.
  int frames = 0;
  const std::string fewer = Rewritten(*path_, "diff-fewer.kxcap", [&frames](Record* r) {
    // The counter moves only for camera frames, because || does not reach it for other records. It
    // is 1 at the second frame, which is left out, so A's second frame meets B's next one and
    // differs.
    return r->kind != RecordKind::kCameraFrame || frames++ != 1;
  });
  run = RunTool("diff " + *path_ + " " + fewer);
  EXPECT_EQ(run.exit_code, 5) << run.output;
  ExpectLines(run, {"frames differ: camera, number 2: A 64x48, 4608 bytes, crc32c"});

  std::vector<uint8_t> bytes = capture_test::FileBytes(*path_);
  const std::string cut = capture_test::ScratchPath("diff-cut.kxcap");
  capture_test::WriteFile(cut, bytes.data(), bytes.size() - 5);
  run = RunTool("diff " + *path_ + " " + cut);
  EXPECT_EQ(run.exit_code, 3) << run.output;
  ExpectLines(run, {"is cut at byte"});
  const std::string text = capture_test::ScratchPath("diff.txt");
  capture_test::WriteFile(text, reinterpret_cast<const uint8_t*>("text\n"), 5);
  EXPECT_EQ(RunTool("diff " + *path_ + " " + text).exit_code, 1);
  EXPECT_EQ(RunTool("diff " + *path_).exit_code, 2);
}

// A capture whose records come 100 ms apart from its start (the header's
// boot time).
std::string TimedCapture() {
  const std::string path = capture_test::ScratchPath("timed.kxcap");
  std::string error;
  auto recorder =
      Recorder::Open(path, capture_test::SettingsFrom("on"), capture_test::SampleSession(), &error);
  EXPECT_NE(recorder, nullptr) << error;
  // The recording's start: the header's boot time, in the file at once.
  auto header = CaptureReader::OpenFile(path, &error);
  EXPECT_NE(header, nullptr) << error;
  // ASSERT cannot be used in a function that returns a value, so a failed open goes on from here.
  // The fallback keeps a null reader from being used.
  const int64_t start = header != nullptr ? header->header().boot_time_ns : BootTimeNs();
  const std::vector<uint8_t> frame = capture_test::PatternFrame(1);
  for (int i = 1; i <= 5; ++i) {
    // The recorder takes the times it is given, so nothing has to wait: with i = 2 the call lies
    // at 0.2 s, its event at 0.25 s and its frame at 0.26 s.
    const int64_t at = start + i * 100000000LL;
    SlotCall call(KAVRO_SLOT_getGlassBrightness, at, at + 1000);
    // The result is the call's number, by which the trim test recognizes the calls that were kept.
    call.SetResult(Integer(i));
    EXPECT_EQ(recorder->Append(call), Appended::kQueued);
    const uint64_t word = static_cast<uint64_t>(i);
    EXPECT_EQ(recorder->AppendEvent(EventKind::kGlassBrightness, &word, 1, at + 50000000),
              Appended::kQueued);
    EXPECT_EQ(recorder->AppendCameraFrame(frame.data(), static_cast<uint32_t>(frame.size()), 64, 48,
                                          i, at + 60000000),
              Appended::kQueued);
  }
  EXPECT_TRUE(recorder->Close());
  return path;
}

TEST_F(CaptureInfo, TrimKeepsAValidCaptureOfItsWindow) {
  const std::string timed = TimedCapture();
  const std::string trimmed = capture_test::ScratchPath("trimmed.kxcap");
  // 0.2 s to 0.36 s: the calls at 0.2 and 0.3 s, the events at 0.25 and
  // 0.35 s, the frames at 0.26 s (the one at 0.36 s is past the window).
  ToolRun run = RunTool("trim --from 0.2 --to 0.355 " + timed + " " + trimmed);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Counted as verify counts them: the header and the end record too.
  ExpectLines(run, {trimmed + ": 7 records, the header and the end record included: 5 of " + timed +
                    " in the window (2 slot calls, 2 events, 1 camera frames)"});
  run = RunTool("verify " + trimmed);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectLines(run, {"7 records, every record's checksum matches",
                    "clean: the end record's counts are the file's"});
  run = RunTool("export calls " + trimmed);
  std::vector<std::string> lines = OutputLines(run.output);
  ASSERT_EQ(lines.size(), 3u) << run.output;
  // After the heading comes the call with result 2, made at exactly 0.2 s: the start of the window
  // belongs to it.
  EXPECT_NE(lines[1].find(",i:2,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(",i:3,"), std::string::npos) << lines[2];
  // Through pipes, the whole capture: the same records.
  const std::string whole = capture_test::ScratchPath("trimmed-whole.kxcap");
  // The shell gives the exit code of the last command in a pipeline, here cat. What shows that
  // trim wrote the whole capture is the diff that follows.
  run = RunTool("trim - - < " + timed + " | cat > " + whole);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(RunTool("diff " + timed + " " + whole).exit_code, 0);
  EXPECT_EQ(RunTool("trim --from 0.3 --to 0.2 " + timed + " " + whole).exit_code, 2);
  EXPECT_EQ(RunTool("trim --from soon " + timed + " " + whole).exit_code, 2);
}

TEST_F(CaptureInfo, VerifyChecksEveryRecordAndTheEndRecordsCounts) {
  ToolRun run = RunTool("verify < " + *path_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectLines(run, {"standard input: format 1.1, 20 records, every record's checksum matches"});

  std::vector<uint8_t> bytes = capture_test::FileBytes(*path_);
  const capture_test::ReadBack back = capture_test::ReadAll(bytes);
  // The list leaves out the header, so this is the file's third record, and two whole ones come
  // before it: the header and the first call.
  const Record& second = back.records[1];
  std::vector<uint8_t> changed = bytes;
  // One bit changed in the body leaves the framing readable, so only the checksum can tell. The
  // change is made in a copy, as the steps below need the good bytes again.
  changed[second.offset + second.length - 7] ^= 0x10;
  const std::string flipped = capture_test::ScratchPath("verify-flipped.kxcap");
  capture_test::WriteFile(flipped, changed.data(), changed.size());
  run = RunTool("verify " + flipped);
  EXPECT_EQ(run.exit_code, 4) << run.output;
  ExpectLines(run, {"corrupt at byte " + std::to_string(second.offset) +
                    ": the record's checksum does not match"});
  // What matches is what came before it, and no more.
  ExpectLines(run, {flipped + ": format 1.1, 2 whole records read before byte " +
                    std::to_string(second.offset) + ", their checksums match"});
  EXPECT_EQ(run.output.find("every record's checksum matches"), std::string::npos) << run.output;

  // A whole record taken out: every record reads, the counts do not add up.
  std::vector<uint8_t> missing = bytes;
  // Takes out the record with its framing. Each checksum covers its own record only, so all that
  // remain still match. The record is an event: 19 counted and 18 held, with 3 events instead of
  // 4.
  missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(second.offset),
                missing.begin() + static_cast<std::ptrdiff_t>(second.offset + second.length));
  const std::string short_one = capture_test::ScratchPath("verify-missing.kxcap");
  capture_test::WriteFile(short_one, missing.data(), missing.size());
  run = RunTool("verify " + short_one);
  EXPECT_EQ(run.exit_code, 4) << run.output;
  ExpectLines(run, {"the end record counts 19 records (10 slot calls, 4 events, 4 camera frames), "
                    "the file holds 18 (10, 3, 4)"});

  const std::string cut = capture_test::ScratchPath("verify-cut.kxcap");
  // One missing byte is enough to leave the end record incomplete.
  capture_test::WriteFile(cut, bytes.data(), bytes.size() - 1);
  run = RunTool("verify " + cut);
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_EQ(run.output.find("every record's checksum matches"), std::string::npos) << run.output;
  // The format 1.0 file passes with exit code 0, but the output says that only its structure was
  // checked.
  run = RunTool("verify " KAVRO_CAPTURE_TEST_DATA "/capture-1.0.kxcap");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectLines(run, {"format 1.0, 20 records, structure only"});
}

TEST_F(CaptureInfo, DiffSaysTheEarliestDifferenceOfEachKindInFull) {
  // B ends inside the call of openHeadTracker: B misses it and the call of
  // getGlassProductId after it. The earlier one is said (not the first by
  // name), and a call without arguments or result reads as such.
  const std::vector<uint8_t> bytes = capture_test::FileBytes(*path_);
  const capture_test::ReadBack back = capture_test::ReadAll(bytes);
  const Record* open_tracker = nullptr;
  for (const Record& r : back.records) {
    if (r.kind == RecordKind::kSlotCall && r.slot_call.slot == KAVRO_SLOT_openHeadTracker) {
      // Points into back.records, which must stay unchanged for as long as the pointer is used.
      open_tracker = &r;
    }
  }
  ASSERT_NE(open_tracker, nullptr);
  const std::string cut = capture_test::ScratchPath("diff-half.kxcap");
  // Two bytes into the record, so the file ends inside it and not cleanly between two records.
  capture_test::WriteFile(cut, bytes.data(), open_tracker->offset + 2);
  const ToolRun run = RunTool("diff " + *path_ + " " + cut);
  // 3 and not 5: that a capture is cut decides the exit code, even though a difference is found
  // and printed as well.
  EXPECT_EQ(run.exit_code, 3) << run.output;
  std::vector<std::string> differences;
  for (const std::string& line : OutputLines(run.output)) {
    if (line.find(" differ: ") != std::string::npos) differences.push_back(line);
  }
  EXPECT_EQ(differences, std::vector<std::string>({"slot answers differ: openHeadTracker, number "
                                                   "1: A (); B none, it holds 0"}))
      << run.output;
}

// A sample capture in a folder of its own, for what trim writes beside it.
class CaptureTrim : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's, so two tests never share one and Files() sees only
    // what its own test made.
    folder_ = capture_test::ScratchPath(
        std::string("trim-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    in_ = folder_ + "/s.kxcap";
    capture_test::WriteSample(in_);
    // The input as it was written, kept to show later that a refused trim did not change a byte of
    // it.
    bytes_ = capture_test::FileBytes(in_);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string folder_, in_;
  std::vector<uint8_t> bytes_;
};

TEST_F(CaptureTrim, RefusesToWriteOverItsInputByAnyName) {
  std::filesystem::create_symlink(in_, folder_ + "/link.kxcap");
  // A hard link has a path of its own and is no link to follow, so comparing resolved paths would
  // not find it. The file's identity has to be compared.
  std::filesystem::create_hard_link(in_, folder_ + "/hard.kxcap");
  // The same folder spelled another way, down through its parent and back: the text of the path
  // differs, the file does not.
  const std::string again = folder_ + "/../" + std::filesystem::path(folder_).filename().string();
  for (const std::string& arguments :
       {"trim " + in_ + " " + in_, "trim --from 0 " + in_ + " " + again + "/s.kxcap",
        "trim " + folder_ + "/link.kxcap " + in_, "trim " + in_ + " " + folder_ + "/hard.kxcap",
        "trim - " + in_ + " < " + in_}) {
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments << "\n" << run.output;
    ExpectLines(run, {"are the same file: trim would overwrite the capture it reads"});
    EXPECT_EQ(capture_test::FileBytes(in_), bytes_) << arguments;
  }
  // Standard output appended to the input (the refusal on standard error
  // alone, which goes elsewhere).
  const std::string said = folder_ + "/said.txt";
  // The shell opens the input with >>, as > would empty it before the tool could refuse. This does
  // not go through RunTool, whose 2>&1 would come last and send the message away from the file it
  // is read from.
  const int status = std::system(
      (std::string(KAVRO_CAPTURE_TOOL) + " trim " + in_ + " - >> " + in_ + " 2> " + said).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  const std::vector<uint8_t> message = capture_test::FileBytes(said);
  EXPECT_NE(std::string(message.begin(), message.end()).find("are the same file"),
            std::string::npos);
  EXPECT_EQ(capture_test::FileBytes(in_), bytes_);
}

TEST_F(CaptureTrim, AFailedTrimLeavesOutAsItWas) {
  const std::string out = folder_ + "/out.kxcap";
  const std::string before = "an earlier capture\n";
  capture_test::WriteFile(out, reinterpret_cast<const uint8_t*>(before.data()), before.size());
  // A size limit of 2 KiB stops the writing of a capture of 8 KiB halfway.
  ToolRun run = RunTool("trim " + in_ + " " + out, "ulimit -f 4; ");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  ExpectLines(run, {"writing " + out + " failed"});
  const std::vector<uint8_t> after = capture_test::FileBytes(out);
  EXPECT_EQ(std::string(after.begin(), after.end()), before);
  // The listing would also show a half-written file under another name.
  EXPECT_EQ(Files(), std::vector<std::string>({"out.kxcap", "s.kxcap"})) << "nothing left over";

  // Done, it takes OUT's place; through a link, the file it names.
  std::filesystem::create_symlink(out, folder_ + "/link.kxcap");
  run = RunTool("trim " + in_ + " " + folder_ + "/link.kxcap");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The link has to stay a link: the new capture replaces the file it points to, which the diff on
  // the next line then reads as out.kxcap.
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ + "/link.kxcap"));
  EXPECT_EQ(RunTool("diff " + in_ + " " + out).exit_code, 0);
  EXPECT_EQ(Files(), std::vector<std::string>({"link.kxcap", "out.kxcap", "s.kxcap"}));
}

TEST_F(CaptureTrim, UsageErrorsSayWhatIsWrong) {
  const std::string out = folder_ + "/out.kxcap";
  // Each reason is matched together with the tool's name before it, and names the value or the
  // count that was wrong. The counts include every operand given: IN, OUT and OUT again make 3.
  const struct {
    std::string arguments, reason;
  } cases[] = {
      {"trim --from 2 --to 1 " + in_ + " " + out, "trim: --from 2 lies after --to 1"},
      {"trim --from -1 " + in_ + " " + out,
       "trim: --from takes seconds from the recording's start, 0 or more; got -1"},
      {"trim " + in_ + " --to", "trim: --to takes seconds"},
      {"trim --form 2 " + in_ + " " + out, "trim has no option --form: --from or --to"},
      {"trim " + in_ + " " + out + " " + out, "trim takes IN and OUT; got 3"},
      {"export bogus " + in_, "export: no such kind \"bogus\": poses, events, frames or calls"},
      {"export poses --xml " + in_, "export has no option --xml: --csv or --json"},
      {"export --json", "export: name what to export"},
      {"export poses " + in_ + " " + in_, "export reads one capture; got 2"},
      {"info a b", "info reads one capture; got 2: a b"},
      {"verify a b c", "verify reads one capture; got 3: a b c"},
      {"diff " + in_, "diff compares two captures, A and B; got 1"},
      {"show " + in_, "no such verb \"show\""},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments << "\n" << run.output;
    // The reason, then the usage.
    const size_t reason = run.output.find("kavro-xr-capture: " + c.reason);
    EXPECT_NE(reason, std::string::npos) << c.arguments << "\n" << run.output;
    EXPECT_GT(run.output.find("usage: kavro-xr-capture"), reason) << run.output;
  }
  // Several of the cases name out.kxcap as their output, and it must not exist afterwards:
  // arguments are checked before any file is created.
  EXPECT_EQ(Files(), std::vector<std::string>({"s.kxcap"})) << "no refusal writes";
  // The format of export may come before the kind.
  EXPECT_EQ(RunTool("export --json poses " + in_).output,
            RunTool("export poses --json " + in_).output);
}

}  // namespace
