// The replay runtime on captures made for each case with the capture
// library's recorder: the entry points' recorded answers and filled slots;
// slots answered in recorded call order per slot and arguments (the vsync
// stamps shifted to the replay's clock, texts within the capacity, buffers
// without recorded bytes untouched); the misses the report lists; events and
// frames delivered at their recorded times shifted, on threads of the
// runtime, only while their handler is registered, epoch by epoch; a cut or
// corrupt capture replayed up to the cut; and two replays of one capture
// answering alike.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture/capture_test_support.h"
#include "tools/capture/record_codec.h"
#include "tools/capture/recorder.h"
#include "tools/foundation/boot_clock.h"
#include "tools/replay/replay_session.h"

namespace {

using namespace kavro::capture;  // NOLINT
using kavro::replay::Session;
using kavro::tools::BootTimeNs;

// All times here are nanoseconds on the boot clock; offsets into a capture are written as
// multiples of this, so 5 * kMs is 5 ms after the builder's start.
constexpr int64_t kMs = 1000000;

// ---- Captures made for the cases.

class CaptureBuilder {
 public:
  // Offsets count from start_, which is read after the recorder is open and so lies a little after
  // the time in the header. A test that needs the start must therefore take At(0), or subtract a
  // known offset from a recorded pose stamp; the header's time would be slightly too early.
  CaptureBuilder(const std::string& name, const SessionInfo& info)
      : path_(capture_test::ScratchPath(name)) {
    std::string error;
    recorder_ = Recorder::Open(path_, capture_test::SettingsFrom("on,flush=1"), info, &error);
    EXPECT_NE(recorder_, nullptr) << error;
    start_ = BootTimeNs();  // just after the header's time
  }
  // Times from the recording's start.
  int64_t At(int64_t offset_ns) const { return start_ + offset_ns; }

  // Adds a call that lasts from At(at) to At(at) + duration. The reference stays good while
  // further calls are added, because the vector holds pointers and its growth moves no SlotCall.
  // It ends with the next Event, Frame or Close, which append the pending calls and destroy them,
  // so fill in arguments, result and outputs before then.
  SlotCall& Call(int slot, int64_t at, int64_t duration = 1000) {
    calls_.emplace_back(new SlotCall(slot, At(at), At(at) + duration));
    return *calls_.back();
  }
  // The pending calls are appended first, so the file keeps the order in which the test made its
  // calls and events. That order need not be time order: a call made later in the test may carry
  // an earlier offset.
  void Event(EventKind kind, int64_t at, std::vector<uint64_t> words) {
    Flush();
    EXPECT_EQ(
        recorder_->AppendEvent(kind, words.data(), static_cast<uint32_t>(words.size()), At(at)),
        Appended::kQueued);
  }
  // The size is fixed at 64 by 48, so the bytes must be a frame of that size; the frames used here
  // have 4608 bytes, which is 64 * 48 * 3 / 2. Pending calls go into the file before the frame, as
  // for an event.
  void Frame(int64_t at, const std::vector<uint8_t>& bytes, int64_t value) {
    Flush();
    EXPECT_EQ(recorder_->AppendCameraFrame(bytes.data(), static_cast<uint32_t>(bytes.size()), 64,
                                           48, value, At(at)),
              Appended::kQueued);
  }
  // Appends the calls still pending, ends the capture and gives its path. One test calls this
  // twice to get the path again: the second time no calls are pending, and the recorder's Close
  // has to return true once more.
  std::string Close() {
    Flush();
    EXPECT_TRUE(recorder_->Close());
    return path_;
  }

 private:
  // Slot calls are appended in the order they were made, when the next
  // record comes (their outputs' bytes must live until then).
  void Flush() {
    for (const auto& call : calls_) EXPECT_EQ(recorder_->Append(*call), Appended::kQueued);
    calls_.clear();
  }
  const std::string path_;
  std::unique_ptr<Recorder> recorder_;
  int64_t start_ = 0;
  std::vector<std::unique_ptr<SlotCall>> calls_;
};

// The identity is the same whatever slots are passed. The identity test relies on this: it calls
// Info({}) for the runtime_info it expects and compares it with the replayed one byte for byte.
SessionInfo Info(std::vector<uint32_t> filled) {
  SessionInfo info;
  info.api_version = 5;
  // Not zero, so a replay that dropped the reserved bytes or cleared them would fail the
  // comparison of the whole record.
  const uint8_t reserved[4] = {9, 8, 7, 6};
  std::memcpy(info.runtime_info.reserved, reserved, 4);
  std::strcpy(info.runtime_info.name, "recorded runtime");
  std::strcpy(info.runtime_info.author, "its maker");
  info.filled_slots = std::move(filled);
  return info;
}

// The report's lines: "miss WHAT INDEX NAME ..." as "miss WHAT NAME",
// "slot INDEX NAME ..." as "slot NAME" and "stream KIND ..." as "stream
// KIND", each to the whole line; every other line's key to the rest.
std::map<std::string, std::string> ReportLines(const Session& session) {
  std::map<std::string, std::string> lines;
  std::istringstream in(session.Report());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string a, b, c, d;
    // A line with fewer than four words leaves the rest of these empty, which does no harm because
    // the branches below use just the words their kind of line has.
    words >> a >> b >> c >> d;
    if (a == "miss") {
      // The index is left out of the key: "miss beyond_recorded 41 getVsyncData 1 ..." is found
      // under "miss beyond_recorded getVsyncData". If two lines give the same key, the later one
      // replaces the earlier.
      lines[a + " " + b + " " + d] = line;
    } else if (a == "slot") {
      lines[a + " " + c] = line;
    } else if (a == "stream") {
      lines[a + " " + b] = line;
    } else {
      const size_t space = line.find(' ');
      // A key standing alone on its line maps to an empty string. Looking up an absent key with []
      // gives an empty string too, and inserts it, so a test for absence has to use count().
      lines[a] = space == std::string::npos ? "" : line.substr(space + 1);
    }
  }
  return lines;
}

// ---- Answers.

bool SameBits(const RuntimePose& a, const RuntimePose& b) {
  // Compares bytes, not numbers: 0.0 and -0.0 differ, and a NaN equals its own copy. The seven
  // floats fill all 28 bytes, so no padding can upset the result.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

const RuntimePose kP1 = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 3.0f}};
const RuntimePose kP2 = {{0.0f, 0.70710677f, 0.0f, 0.70710677f}, {3.0f, 2.0f, 1.0f}};

// Ten slots are listed as filled, but getGlassBrightness and getFocalLength get no call. That is
// what lets the tests tell a slot that was filled but never called from one whose calls ran out.
// The offsets, arguments and results below are repeated as expected values in the tests, so change
// both together.
std::string AnswersCapture() {
  CaptureBuilder b(
      "answers.kxcap",
      Info({KAVRO_SLOT_getHeadPose, KAVRO_SLOT_getTrackingHandPinchState,
            KAVRO_SLOT_getTrackingHandPinchDistance, KAVRO_SLOT_getTrackingHandSkeletonCAM,
            KAVRO_SLOT_reserved31, KAVRO_SLOT_getConfigByName, KAVRO_SLOT_getVsyncData,
            KAVRO_SLOT_getGlassBrightness, KAVRO_SLOT_getGlassName, KAVRO_SLOT_getFocalLength}));
  // The results are time stamps, 1000, 2000 and 3000. The replay adds its clock shift to them, so
  // AskEverything takes the shift off again before it notes an answer.
  for (int i = 1; i <= 3; ++i)
    b.Call(KAVRO_SLOT_getVsyncData, i * kMs).SetResult(Integer(i * 1000));
  static const RuntimePose p1 = kP1, p2 = kP2;
  SlotCall& pose1 = b.Call(KAVRO_SLOT_getHeadPose, 4 * kMs);
  // The first argument is the time the pose is asked for, 5 ms, not the time of the call, 4 ms.
  // The replay's pose track goes by the time asked for, which is why the tests find the builder's
  // start by subtracting 5 ms from the track's first stamp.
  pose1.AddArguments(b.At(5 * kMs), &p1);
  pose1.SetResult(Integer(0));
  pose1.AddOutput(1, &p1, sizeof p1);
  SlotCall& pose2 = b.Call(KAVRO_SLOT_getHeadPose, 6 * kMs);
  pose2.AddArguments(b.At(15 * kMs), &p2);
  // Differs from the first pose's 0, so a read between the two stamps shows whose result it
  // returns.
  pose2.SetResult(Integer(-1));
  pose2.AddOutput(1, &p2, sizeof p2);
  static char buffer[8];
  const struct {
    const char* key;
    const char* text;
  } configs[] = {{"yy_ost", "abcde"}, {"zq_ost", "xyz"}, {"yy_ost", "second"}};
  // All three calls carry the same time, 7 ms, so the two answers for "yy_ost" can be told apart
  // just by their order in the file.
  for (const auto& c : configs) {
    SlotCall& call = b.Call(KAVRO_SLOT_getConfigByName, 7 * kMs);
    // The capacity recorded is 40000 while the replay asks with 16; the answer must still be
    // found, so the match has to rest on the key and leave the capacity out.
    call.AddArguments(c.key, buffer, int32_t{40000});
    call.SetResult(Integer(static_cast<int64_t>(std::strlen(c.text))));
    // The text is recorded without a terminator: 5 bytes for "abcde". The replay then has to write
    // exactly 5 bytes, and the test checks that the sixth keeps its filler.
    call.AddOutput(1, c.text, static_cast<uint32_t>(std::strlen(c.text)));
  }
  SlotCall& name = b.Call(KAVRO_SLOT_getGlassName, 8 * kMs);
  name.AddArguments(buffer, int32_t{50});
  name.SetResult(Integer(4));
  // Five bytes, so here the terminator is part of the recorded output, although the result says 4.
  name.AddOutput(0, "Name", 5);
  SlotCall& hand0 = b.Call(KAVRO_SLOT_getTrackingHandSkeletonCAM, 9 * kMs);
  hand0.AddArguments(int32_t{0}, buffer);
  // The call is known but its buffer's contents are not. The replay has nothing to write for hand
  // 0, unlike hand 1 below, whose 4 bytes were kept.
  hand0.AddOutputNotRecorded(1);
  SlotCall& hand1 = b.Call(KAVRO_SLOT_getTrackingHandSkeletonCAM, 9 * kMs);
  hand1.AddArguments(int32_t{1}, buffer);
  hand1.AddOutput(1, "\x01\x02\x03\x04", 4);
  SlotCall& pinch = b.Call(KAVRO_SLOT_getTrackingHandPinchDistance, 10 * kMs);
  pinch.AddArguments(int32_t{1});
  // The float is given as its bits. These are a NaN with the quiet bit clear; an operation that
  // quietens it would turn the byte 0xa5 below the top one into 0xe5, and the byte comparison
  // would show it.
  pinch.SetResult(ValueRef{ValueKind::kFloat, 0x7fa5a5a5u, nullptr, 0});
  for (int32_t hand = 0; hand < 2; ++hand) {
    SlotCall& state = b.Call(KAVRO_SLOT_getTrackingHandPinchState, 11 * kMs);
    state.AddArguments(hand);
    state.SetResult(Integer(hand == 0 ? 10 : 11));
  }
  return b.Close();
}

// Everything the test asks a replay, in one order, with every answer's bits.
std::vector<std::string> AskEverything(Session& session, int64_t start) {
  // The slots are plain functions that take no session, so the caller must make this session
  // current before calling here. Environment fills the table and sets the clock shift; shift_ns()
  // is read after it for that reason.
  RuntimeApi table{};
  session.Environment(&table, BootTimeNs());
  const int64_t shift = session.shift_ns();
  // The tests pick answers by position: 0 to 3 vsync, 4 to 7 poses, 8 to 12 configuration, 13 and
  // 14 names, 15 and 16 skeletons, 17 pinch distance, 18 to 20 pinch states, 21 brightness. A
  // question added in the middle moves all positions after it.
  std::vector<std::string> answers;
  // Writes an answer as its label followed by two hex digits per byte, so comparing the strings
  // compares every bit, including bytes of a buffer that the replay should not have touched.
  const auto note = [&answers](const std::string& what, const void* bytes, size_t size) {
    std::string text = what + " ";
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
      std::snprintf(pair, sizeof pair, "%02x", static_cast<const unsigned char*>(bytes)[i]);
      text += pair;
    }
    answers.push_back(text);
  };
  // Once more than the three recorded calls, so the fourth has to repeat the last stamp and count
  // as a miss.
  for (int i = 0; i < 4; ++i) {
    const int64_t vsync = table.getVsyncData() - shift;
    note("vsync", &vsync, sizeof vsync);
  }
  // The recorded stamps are 5 and 15 ms: the first and third reads hit them exactly, 10 ms lies
  // half way, and 1000 ms is beyond the end of the track.
  for (int64_t at : {5 * kMs, 10 * kMs, 15 * kMs, 1000 * kMs}) {
    RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
    // start + at is a time on the recording's clock; adding the shift makes it the replay's clock,
    // the one a host would ask with.
    const int32_t result = table.getHeadPose(start + at + shift, &pose);
    note("pose " + std::to_string(result), &pose, sizeof pose);
  }
  // "yy_ost" was recorded twice and is asked three times, with "zq_ost" in between: that call must
  // not use up an answer belonging to "yy_ost". "ag_calib" was never recorded.
  for (const char* key : {"yy_ost", "zq_ost", "yy_ost", "yy_ost", "ag_calib"}) {
    char config[16];
    // The filler shows where writing stopped: any byte the replay leaves alone is still a dot. The
    // names below use the same filler, the skeletons 0xaa.
    std::memset(config, '.', sizeof config);
    const int32_t length = table.getConfigByName(key, config, sizeof config);
    note(std::string("config ") + key + " " + std::to_string(length), config, sizeof config);
  }
  for (int32_t capacity : {50, 3}) {
    char name[50];
    std::memset(name, '.', sizeof name);
    const int32_t length = table.getGlassName(name, capacity);
    note("name " + std::to_string(length), name, sizeof name);
  }
  for (int32_t hand : {0, 1}) {
    unsigned char skeleton[8];
    std::memset(skeleton, 0xaa, sizeof skeleton);
    table.getTrackingHandSkeletonCAM(hand, skeleton);
    note("skeleton", skeleton, sizeof skeleton);
  }
  const float pinch = table.getTrackingHandPinchDistance(1);
  note("pinch", &pinch, sizeof pinch);
  // Asked in the reverse of the recorded order, then for a hand without any recorded call.
  for (int32_t hand : {1, 0, 5}) {
    const int32_t state = table.getTrackingHandPinchState(hand);
    note("state", &state, sizeof state);
  }
  const int32_t brightness = table.getGlassBrightness();
  note("brightness", &brightness, sizeof brightness);
  return answers;
}

TEST(ReplayRuntime, TheEntryPointsGiveTheRecordedIdentityAndFilledSlots) {
  const std::string path = AnswersCapture();
  std::unique_ptr<Session> session = Session::FromFile(path);
  ASSERT_TRUE(session->loaded()) << session->error();
  EXPECT_EQ(session->ApiVersion(), 5);
  RuntimeInfo info{};
  session->FillRuntimeInfo(&info);
  const RuntimeInfo expected = Info({}).runtime_info;
  EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0) << "the 132 bytes as recorded";
  RuntimeApi table{};
  // Kept in a variable because the shift is this very value less the header's time; a second
  // reading of the clock would not match exactly.
  const int64_t now = BootTimeNs();
  session->Environment(&table, now);
  EXPECT_EQ(session->shift_ns(), now - session->recorded()->header.boot_time_ns);
  // Reads the table as an array of pointers, with the KAVRO_SLOT_ numbers as indices, so that
  // slots without a name in this test are checked as well.
  const void* const* slots = reinterpret_cast<const void* const*>(&table);
  for (int i = 0; i < KAVRO_RUNTIME_SLOT_COUNT; ++i) {
    // The capture's list without reserved31. That slot was recorded as filled, yet the replay has
    // to leave it null, so ten listed slots give nine filled ones in the report.
    const bool recorded_filled =
        i == KAVRO_SLOT_getHeadPose || i == KAVRO_SLOT_getTrackingHandPinchState ||
        i == KAVRO_SLOT_getTrackingHandPinchDistance ||
        i == KAVRO_SLOT_getTrackingHandSkeletonCAM || i == KAVRO_SLOT_getConfigByName ||
        i == KAVRO_SLOT_getVsyncData || i == KAVRO_SLOT_getGlassBrightness ||
        i == KAVRO_SLOT_getGlassName || i == KAVRO_SLOT_getFocalLength;
    EXPECT_EQ(slots[i] != nullptr, recorded_filled)
        << "slot " << i << " (reserved ones stay empty)";
  }
  EXPECT_EQ(ReportLines(*session)["slots.filled"], "9");
}

// A header of the recorded runtime's description as given, and its name and
// author fields.
std::string HeaderOnlyCapture(const std::string& name, const std::string& info,
                              const std::string& runtime_name) {
  // Encodes the records directly instead of using the recorder, so that the description can be
  // given a size no real RuntimeInfo has. The file holds a header and an end record and no calls.
  HeaderRecord h;
  h.magic = kMagic;
  h.format_major = kFormatMajor;
  h.format_minor = kFormatMinor;
  h.runtime_info = info;
  h.runtime_name = runtime_name;
  h.runtime_author = "author";
  std::vector<uint8_t> bytes;
  RecordEncoder encoder;
  encoder.Header(h, &bytes);
  encoder.End(EndRecord{}, &bytes);
  const std::string path = capture_test::ScratchPath(name);
  capture_test::WriteFile(path, bytes.data(), bytes.size());
  return path;
}

TEST(ReplayRuntime, TheRuntimeDescriptionIsTheRecordedOneOnlyWhenWhole) {
  const std::string whole(sizeof(RuntimeInfo), '\x5a');
  // 131, 132 and 133 bytes: one short, exact and one too long. The description is copied just for
  // the exact size; for the others the record is built from the separate name and author fields.
  for (const size_t size :
       {sizeof(RuntimeInfo) - 1, sizeof(RuntimeInfo), sizeof(RuntimeInfo) + 1}) {
    SCOPED_TRACE(size);
    std::unique_ptr<Session> session =
        Session::FromFile(HeaderOnlyCapture("info.kxcap", std::string(size, '\x5a'), "name"));
    ASSERT_TRUE(session->loaded()) << session->error();
    RuntimeInfo info;
    // Starts from bytes that are not zero, so the checks below also show that fields without a
    // recorded value are cleared rather than left as they were.
    std::memset(&info, 0x11, sizeof info);
    session->FillRuntimeInfo(&info);
    if (size == sizeof(RuntimeInfo)) {
      EXPECT_EQ(std::memcmp(&info, whole.data(), sizeof info), 0) << "the 132 bytes as recorded";
    } else {
      EXPECT_STREQ(info.name, "name") << "a record of another size: its name and author";
      EXPECT_STREQ(info.author, "author");
      EXPECT_EQ(info.reserved[0], 0);
    }
  }
  // The name field holds 63 bytes and its terminator.
  for (const size_t length :
       {sizeof(RuntimeInfo::name) - 2, sizeof(RuntimeInfo::name) - 1, sizeof(RuntimeInfo::name)}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    // The description is empty here, so the name must come from the header's own field. Lengths 62
    // and 63 fit whole; of 64 letters the first 63 are kept and the last byte is the terminator.
    std::unique_ptr<Session> session = Session::FromFile(HeaderOnlyCapture("name.kxcap", "", name));
    RuntimeInfo info;
    std::memset(&info, 0x11, sizeof info);
    session->FillRuntimeInfo(&info);
    EXPECT_EQ(std::string(info.name), name.substr(0, sizeof info.name - 1));
  }
}

TEST(ReplayRuntime, SlotsAnswerInRecordedCallOrderPerSlotAndArguments) {
  std::unique_ptr<Session> session = Session::FromFile(AnswersCapture());
  ASSERT_TRUE(session->loaded()) << session->error();
  // Slot calls made through the table from here on are answered by this session. The pointer is a
  // plain one, so the session must outlive those calls.
  kavro::replay::SetCurrentSession(session.get());
  // The builder's times are a little after the header's: ask at its times.
  const int64_t builder_start =
      session->recorded()->poses[KAVRO_SLOT_getHeadPose].first_stamp() - 5 * kMs;
  const std::vector<std::string> answers = AskEverything(*session, builder_start);
  // Gives the same digits as the note in AskEverything; the two must stay alike for the expected
  // strings to match.
  auto hex = [](const void* bytes, size_t size) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
      std::snprintf(pair, sizeof pair, "%02x", static_cast<const unsigned char*>(bytes)[i]);
      text += pair;
    }
    return text;
  };
  const auto i64 = [&hex](int64_t v) { return hex(&v, sizeof v); };
  const auto i32 = [&hex](int32_t v) { return hex(&v, sizeof v); };
  ASSERT_EQ(answers.size(), 22u);
  // vsync: the recorded stamps in order (less the shift), then the last again.
  EXPECT_EQ(answers[0], "vsync " + i64(1000));
  EXPECT_EQ(answers[1], "vsync " + i64(2000));
  EXPECT_EQ(answers[2], "vsync " + i64(3000));
  EXPECT_EQ(answers[3], "vsync " + i64(3000));
  // Poses: recorded stamps bit for bit, half way interpolated, after the end clamped.
  EXPECT_EQ(answers[4], "pose 0 " + hex(&kP1, 28));
  // The read at 10 ms lies at (10 - 5) / (15 - 5) = 0.5 between the two stamps. The result is not
  // blended: it is the 0 recorded at 5 ms, not the -1 at 15 ms.
  const RuntimePose half = kavro::replay::InterpolatePose(kP1, kP2, 0.5);
  EXPECT_EQ(answers[5], "pose 0 " + hex(&half, 28)) << "the earlier neighbour's result";
  EXPECT_EQ(answers[6], "pose -1 " + hex(&kP2, 28));
  EXPECT_EQ(answers[7], "pose -1 " + hex(&kP2, 28));
  // Configuration by key in call order; the last again; a key never asked
  // answers 0 and leaves the buffer as it was.
  EXPECT_EQ(answers[8], "config yy_ost 5 " + hex("abcde...........", 16));
  EXPECT_EQ(answers[9], "config zq_ost 3 " + hex("xyz.............", 16));
  EXPECT_EQ(answers[10], "config yy_ost 6 " + hex("second..........", 16));
  EXPECT_EQ(answers[11], "config yy_ost 6 " + hex("second..........", 16));
  EXPECT_EQ(answers[12], "config ag_calib 0 " + hex("................", 16));
  // A text within the capacity given now, still terminated when it is cut
  // (the second call gets the last answer again).
  const std::string name = std::string("Name", 5) + std::string(45, '.');
  // Built with length 3 to include the terminator: a capacity of 3 holds 'N', 'a' and the zero.
  // The returned length is still the recorded 4, not the length of the cut text.
  const std::string cut = std::string("Na", 3) + std::string(47, '.');
  EXPECT_EQ(answers[13], "name 4 " + hex(name.data(), 50));
  EXPECT_EQ(answers[14], "name 4 " + hex(cut.data(), 50));
  // A buffer recorded without its bytes is left untouched; with them, written.
  EXPECT_EQ(answers[15], "skeleton aaaaaaaaaaaaaaaa");
  EXPECT_EQ(answers[16], "skeleton 01020304aaaaaaaa");
  // The bytes of 0x7fa5a5a5 as they lie in memory, lowest first.
  EXPECT_EQ(answers[17], "pinch " + hex("\xa5\xa5\xa5\x7f", 4)) << "a NaN's payload kept";
  EXPECT_EQ(answers[18], "state " + i32(11)) << "by hand index, not by call order";
  EXPECT_EQ(answers[19], "state " + i32(10));
  EXPECT_EQ(answers[20], "state " + i32(0)) << "a hand never asked";
  EXPECT_EQ(answers[21], "brightness " + i32(0)) << "a slot never recorded";

  std::map<std::string, std::string> report = ReportLines(*session);
  EXPECT_EQ(report["capture.ending"], "clean");
  EXPECT_EQ(report["capture.runtime_name"], "recorded runtime");
  EXPECT_EQ(report["clock.shift_ns"], std::to_string(session->shift_ns()));
  // After the index and name come the recorded calls and the calls asked by the replay: 3 and 4.
  EXPECT_EQ(report["slot getVsyncData"], "slot 41 getVsyncData 3 4");
  EXPECT_EQ(report["slot getGlassBrightness"], "slot 46 getGlassBrightness 0 1");
  // The number after the name counts the misses of this kind for the slot; the text after it
  // describes one call. Pointers are printed as the word "pointer", so the line is the same in
  // each run.
  EXPECT_EQ(report["miss beyond_recorded getVsyncData"],
            "miss beyond_recorded 41 getVsyncData 1 getVsyncData() asked more often than the 3 "
            "recorded calls");
  EXPECT_EQ(report["miss beyond_recorded getConfigByName"],
            "miss beyond_recorded 35 getConfigByName 1 getConfigByName(\"yy_ost\", pointer, 16) "
            "asked more often than the 2 recorded calls");
  EXPECT_EQ(report["miss arguments_not_recorded getConfigByName"],
            "miss arguments_not_recorded 35 getConfigByName 1 getConfigByName(\"ag_calib\", "
            "pointer, 16)");
  EXPECT_EQ(report["miss arguments_not_recorded getTrackingHandPinchState"],
            "miss arguments_not_recorded 19 getTrackingHandPinchState 1 "
            "getTrackingHandPinchState(5)");
  EXPECT_EQ(report["miss slot_not_recorded getGlassBrightness"],
            "miss slot_not_recorded 46 getGlassBrightness 1 getGlassBrightness()");
  // The text of this miss contains the stamp asked for, which changes from run to run, so fixed
  // parts of it are compared instead of the whole line.
  EXPECT_NE(report["miss pose_outside_range getHeadPose"].find(
                "miss pose_outside_range 3 getHeadPose 1 getHeadPose("),
            std::string::npos);
  EXPECT_NE(report["miss pose_outside_range getHeadPose"].find(", after the recorded "),
            std::string::npos);
  EXPECT_EQ(report["miss beyond_recorded getGlassName"].rfind(
                "miss beyond_recorded 49 getGlassName 1 getGlassName(pointer, 3)", 0),
            0u)
      << "a capacity is no part of what a call asks";
  EXPECT_EQ(report.count("miss beyond_recorded getTrackingHandSkeletonCAM"), 0u)
      << "a slot asked as often as recorded per arguments is no miss";

  // A second replay of the same capture, asked alike, answers alike.
  std::unique_ptr<Session> again = Session::FromFile(AnswersCapture());
  kavro::replay::SetCurrentSession(again.get());
  const int64_t again_start =
      again->recorded()->poses[KAVRO_SLOT_getHeadPose].first_stamp() - 5 * kMs;
  // The capture was made afresh, so its start and its shift differ from the first one's. The
  // answers can still be equal because none of them holds a time that depends on the run: the
  // vsync stamps had the shift taken off.
  EXPECT_EQ(AskEverything(*again, again_start), answers);
}

// ---- Recentres and tracker changes split the pose tracks.

const RuntimePose kA = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
// The last pose before the split. A read that stays in the first segment but asks for a later time
// is clamped to this one.
const RuntimePose kB = {{0.0f, 0.38268343f, 0.0f, 0.9238795f}, {2.0f, 0.0f, 0.0f}};
const RuntimePose kRecentred = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
const RuntimePose kC = {{0.0f, 0.0f, 0.38268343f, 0.9238795f}, {0.0f, 4.0f, 0.0f}};

// Head and phone poses at 10 and 20 ms, the splitting call (slot, its
// argument if it takes one) at 25 ms, head and phone poses at 30 and 40 ms.
std::string SplitCapture(int split_slot, int argument) {
  // The slot and argument are part of the file name, so the cases do not write over each other's
  // captures.
  CaptureBuilder b(
      "split-" + std::to_string(split_slot) + "-" + std::to_string(argument) + ".kxcap",
      Info({KAVRO_SLOT_openHeadTracker, KAVRO_SLOT_closeHeadTracker, KAVRO_SLOT_getHeadPose,
            KAVRO_SLOT_recenterHeadPose, KAVRO_SLOT_getPhonePose, KAVRO_SLOT_recenterPhonePose,
            KAVRO_SLOT_setHeadTrackingType, KAVRO_SLOT_setSlamCoordinateSystem}));
  const struct {
    int64_t at;
    const RuntimePose* pose;
  } poses[] = {{10 * kMs, &kA}, {20 * kMs, &kB}, {30 * kMs, &kRecentred}, {40 * kMs, &kC}};
  for (const auto& p : poses) {
    // The splitting call is added just before the poses at 30 ms, so that in the file as well as
    // in time it stands between the second and the third pose.
    if (p.at == 30 * kMs) {
      SlotCall& split = b.Call(split_slot, 25 * kMs);
      if (argument >= 0) split.AddArguments(int32_t{argument});
    }
    // Head and phone get the same poses at the same stamps. The group that is not split thereby
    // serves as the comparison: there the same stretch of time must still be blended.
    for (int slot : {KAVRO_SLOT_getHeadPose, KAVRO_SLOT_getPhonePose}) {
      SlotCall& call = b.Call(slot, p.at);
      call.AddArguments(b.At(p.at), p.pose);
      call.SetResult(Integer(0));
      call.AddOutput(1, p.pose, sizeof(RuntimePose));
    }
  }
  return b.Close();
}

TEST(ReplayRuntime, ASplittingCallSplitsItsPoseTracksAndTheRuleNeverBlendsAcrossIt) {
  struct Case {
    const char* what;
    int slot;
    int argument;  // -1: the slot takes none
    bool head;     // it splits the head's tracks, else the phone's
  };
  const Case cases[] = {
      {"recenterHeadPose(1)", KAVRO_SLOT_recenterHeadPose, 1, true},
      {"recenterHeadPose(0)", KAVRO_SLOT_recenterHeadPose, 0, true},
      {"setSlamCoordinateSystem", KAVRO_SLOT_setSlamCoordinateSystem, 1, true},
      {"setHeadTrackingType", KAVRO_SLOT_setHeadTrackingType, 2, true},
      {"closeHeadTracker", KAVRO_SLOT_closeHeadTracker, -1, true},
      {"openHeadTracker", KAVRO_SLOT_openHeadTracker, -1, true},
      {"recenterPhonePose", KAVRO_SLOT_recenterPhonePose, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = SplitCapture(c.slot, c.argument);
    // Two replays, asked a little before and well before the recorded
    // stamp after the split: alike, and the split's side's first answer.
    std::vector<std::string> replays;
    // Asks for 29.999 ms and for 26 ms. Both lie after the split at 25 ms and before the next
    // recorded pose at 30 ms, so both must give the pose at 30 ms; a blend with the pose at 20 ms
    // would differ between the two.
    for (const int64_t early : {int64_t{1000}, 4 * kMs}) {
      std::unique_ptr<Session> session = Session::FromFile(path);
      ASSERT_TRUE(session->loaded()) << session->error();
      kavro::replay::SetCurrentSession(session.get());
      RuntimeApi table{};
      session->Environment(&table, BootTimeNs());
      const int64_t start =
          session->recorded()->poses[KAVRO_SLOT_getHeadPose].first_stamp() - 10 * kMs;
      const int64_t shift = session->shift_ns();
      // Takes an offset from the builder's start and converts it to the replay's clock; head
      // selects which of the two pose slots is asked.
      const auto ask = [&](bool head, int64_t at) {
        RuntimePose pose{};
        (head ? table.getHeadPose : table.getPhonePose)(start + at + shift, &pose);
        return pose;
      };
      const bool split = c.head;
      // Half way between the poses at 10 and 20 ms. It has to be asked before the splitting call,
      // since after that call reads go to the next segment.
      const RuntimePose before = ask(split, 15 * kMs);
      EXPECT_TRUE(SameBits(before, kavro::replay::InterpolatePose(kA, kB, 0.5)));
      // The replay moves to the next segment when the host makes the splitting call, not when the
      // time asked for passes 25 ms, so the call has to be made here, between the two reads. The
      // slot number indexes the table as an array of functions.
      if (c.argument >= 0) {
        using OneArgument = void (*)(int32_t);
        reinterpret_cast<OneArgument const*>(&table)[c.slot](c.argument);
      } else {
        reinterpret_cast<void (*const*)()>(&table)[c.slot]();
      }
      const RuntimePose after = ask(split, 30 * kMs - early);
      EXPECT_TRUE(SameBits(after, kRecentred)) << "no blend of the pose before the split";
      EXPECT_TRUE(
          SameBits(ask(split, 35 * kMs), kavro::replay::InterpolatePose(kRecentred, kC, 0.5)));
      // The other group's track is not split: it blends over the same time.
      EXPECT_TRUE(
          SameBits(ask(!split, 25 * kMs), kavro::replay::InterpolatePose(kB, kRecentred, 0.5)));
      std::map<std::string, std::string> report = ReportLines(*session);
      // One miss is expected, for the read before 30 ms. It names segment 1, as segments count
      // from 0 and one split has been made; the other reads fall between recorded poses and add
      // nothing.
      const std::string miss = report[std::string("miss pose_outside_range ") +
                                      (split ? "getHeadPose" : "getPhonePose")];
      EXPECT_NE(miss.find(" 1 "), std::string::npos) << miss;
      EXPECT_NE(miss.find("before the recorded"), std::string::npos) << miss;
      EXPECT_NE(miss.find("of segment 1"), std::string::npos) << miss;
      replays.push_back(std::string(reinterpret_cast<const char*>(&after), sizeof after));
      // Done before the session is destroyed at the end of this pass, so the current session never
      // points to a dead object.
      kavro::replay::SetCurrentSession(nullptr);
    }
    EXPECT_EQ(replays[0], replays[1]);
  }
}

TEST(ReplayRuntime, AReplayThatDoesNotSplitStaysInItsSegment) {
  std::unique_ptr<Session> session =
      Session::FromFile(SplitCapture(KAVRO_SLOT_recenterHeadPose, 1));
  ASSERT_TRUE(session->loaded()) << session->error();
  kavro::replay::SetCurrentSession(session.get());
  RuntimeApi table{};
  session->Environment(&table, BootTimeNs());
  const int64_t start = session->recorded()->poses[KAVRO_SLOT_getHeadPose].first_stamp() - 10 * kMs;
  RuntimePose pose{};
  // No recentre asked: a read at the recorded stamp after it is outside
  // the first segment, clamped to its last answer, and counted.
  table.getHeadPose(start + 30 * kMs + session->shift_ns(), &pose);
  // The pose recorded at 30 ms belongs to the second segment, which this replay has not entered.
  // The answer is therefore the pose at 20 ms, although a recorded one exists for exactly the time
  // asked.
  EXPECT_TRUE(SameBits(pose, kB));
  // Two recentres asked where one was recorded: the segment holds nothing,
  // the caller's record stays as it was.
  table.recenterHeadPose(1);
  table.recenterHeadPose(1);
  RuntimePose untouched = kC;
  // The replay is now in a third segment while the capture has two. With no pose to clamp to, the
  // answer is 0 and nothing is written through the pointer.
  EXPECT_EQ(table.getHeadPose(start + 30 * kMs + session->shift_ns(), &untouched), 0);
  EXPECT_TRUE(SameBits(untouched, kC));
  std::map<std::string, std::string> report = ReportLines(*session);
  // Two misses: the clamped read in the first segment and the read in the empty one.
  EXPECT_NE(report["miss pose_outside_range getHeadPose"].find(" 2 getHeadPose("),
            std::string::npos)
      << report["miss pose_outside_range getHeadPose"];
  kavro::replay::SetCurrentSession(nullptr);
}

// ---- Timing: a replayed call takes as long as the recorded one did.

TEST(ReplayRuntime, ACallTakesAsLongAsTheRecordedCallTook) {
  CaptureBuilder b("timing.kxcap", Info({KAVRO_SLOT_getGlassBrightness, KAVRO_SLOT_getHeadPose}));
  // The third argument is the recorded duration. The two calls last 30 ms and 20 ms instead of the
  // usual 1000 ns, long enough to be told from the replay's own time.
  b.Call(KAVRO_SLOT_getGlassBrightness, kMs, 30 * kMs).SetResult(Integer(3));
  static const RuntimePose pose = kP1;
  SlotCall& pose_call = b.Call(KAVRO_SLOT_getHeadPose, 40 * kMs, 20 * kMs);
  pose_call.AddArguments(b.At(50 * kMs), &pose);
  pose_call.SetResult(Integer(0));
  pose_call.AddOutput(1, &pose, sizeof pose);
  const std::string path = b.Close();
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "the recorded timing" : "KAVRO_REPLAY_TIMING=replay");
    // The variable has to be set while FromFile runs, since it is unset again before the session
    // is used. It belongs to the whole process, so leaving it set would change the timing of
    // sessions opened later.
    if (!recorded) setenv(kavro::replay::kReplayTimingVariable, "replay", 1);
    std::unique_ptr<Session> session = Session::FromFile(path);
    unsetenv(kavro::replay::kReplayTimingVariable);
    kavro::replay::SetCurrentSession(session.get());
    RuntimeApi t{};
    session->Environment(&t, BootTimeNs());
    // Unlike in the tests above, the shift is already added here, so start is the builder's start
    // on the replay's clock.
    const int64_t start = session->recorded()->poses[KAVRO_SLOT_getHeadPose].first_stamp() -
                          50 * kMs + session->shift_ns();
    int64_t before = BootTimeNs();
    EXPECT_EQ(t.getGlassBrightness(), 3);
    const int64_t brightness_took = BootTimeNs() - before;
    before = BootTimeNs();
    RuntimePose got{};
    t.getHeadPose(start + 50 * kMs, &got);
    const int64_t pose_took = BootTimeNs() - before;
    EXPECT_TRUE(SameBits(got, kP1));
    if (recorded) {
      // A busy machine can make a call take longer but not shorter than its wait, so the recorded
      // timing is checked with lower bounds.
      EXPECT_GE(brightness_took, 30 * kMs);
      EXPECT_GE(pose_took, 20 * kMs);
      EXPECT_EQ(ReportLines(*session)["timing.source"], "capture");
    } else {
      // Both calls together must take less than the shorter recorded one, so neither can have
      // waited out its recorded duration.
      EXPECT_LT(brightness_took + pose_took, 20 * kMs);
      EXPECT_EQ(ReportLines(*session)["timing.source"], "replay");
    }
    kavro::replay::SetCurrentSession(nullptr);
  }
}

// ---- Deliveries.

uint64_t ThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

// One delivery as its handler saw it: the kind and values as text, the time and thread of the
// arrival and, for a frame, a copy of its bytes.
struct Arrival {
  std::string what;
  int64_t at_ns;
  uint64_t thread;
  std::vector<uint8_t> bytes;
};
// The handlers run on threads of the runtime, one per kind, while the test reads from its own, so
// each access to the list takes the lock.
struct Arrivals {
  std::mutex mutex;
  std::vector<Arrival> list;
  // The time is read inside the handler, after the runtime has made the call. It can be later than
  // the delivery but not earlier, so the tests may require it to be at or after the due time.
  void Add(std::string what, std::vector<uint8_t> bytes = {}) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(Arrival{std::move(what), BootTimeNs(), ThreadId(), std::move(bytes)});
  }
  // Counts arrivals whose text starts with the prefix; an empty prefix counts them all.
  size_t Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex);
    size_t n = 0;
    for (const Arrival& a : list) n += a.what.rfind(prefix, 0) == 0;
    return n;
  }
  // Returns copies, so the test can look at them without the lock while further deliveries come
  // in.
  std::vector<Arrival> Of(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Arrival> of;
    for (const Arrival& a : list) {
      if (a.what.rfind(prefix, 0) == 0) of.push_back(a);
    }
    return of;
  }
};
// Allocated once and never destroyed, so a handler still running while the process ends finds it
// alive. It is shared by the whole process and never emptied: the deliveries test expects it empty
// at its start, so no test before it may use these handlers.
Arrivals& Got() {
  static auto* arrivals = new Arrivals();
  return *arrivals;
}
// A pointer-sized argument as a decimal number: the events' words reach the handlers as pointers,
// and a word with all bits set reads 18446744073709551615.
std::string W(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
// Notes the user pointer too, so the test can see that the replay passes on what this host
// registered. The other handlers ignore theirs.
void OnUsb(int32_t status, void* user) {
  Got().Add("usb " + std::to_string(status) + " " + W(user));
}
void OnBright(int32_t value, void*) { Got().Add("brightness " + std::to_string(value)); }
void OnSensor(void* a, void* b, void* c, void* d, void*) {
  Got().Add("sensor " + W(a) + " " + W(b) + " " + W(c) + " " + W(d));
}
void OnRotation(void* a, void* b, void* c, void*) {
  Got().Add("rotation " + W(a) + " " + W(b) + " " + W(c));
}
// Copies the bytes before returning, so the later comparison does not depend on how long the
// runtime keeps its buffer.
void OnFrame(uint8_t* frame, uint32_t size, uint16_t w, uint16_t h, int64_t value, void*) {
  Got().Add("frame " + std::to_string(size) + " " + std::to_string(w) + "x" + std::to_string(h) +
                " " + std::to_string(value),
            std::vector<uint8_t>(frame, frame + size));
}

// Polls until that many arrivals with the prefix are there. The limit of 20 seconds is far above
// the recorded times, so a slow machine passes and a delivery that never comes still ends the
// wait.
void AwaitCount(const std::string& prefix, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Got().Count(prefix) < count) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no " << count << " " << prefix;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(ReplayRuntime, EventsAndFramesComeAtTheirRecordedTimesEpochByEpochWhileRegistered) {
  const std::vector<uint8_t> frames[3] = {capture_test::NoiseFrame(1), capture_test::NoiseFrame(2),
                                          capture_test::PatternFrame(3)};
  CaptureBuilder b("deliveries.kxcap",
                   Info({KAVRO_SLOT_setOnUsbStatusUpdate, KAVRO_SLOT_setOnSensorUpdate,
                         KAVRO_SLOT_clearOnSensorUpdate, KAVRO_SLOT_setOnGlassBrightUpdate,
                         KAVRO_SLOT_clearOnGlassBrightUpdate, KAVRO_SLOT_setOnCameraDataUpdate,
                         KAVRO_SLOT_startCameraPreview, KAVRO_SLOT_stopCameraPreview}));
  // The capture holds two sensor registrations, 20 to 50 ms and from 60 ms, and two camera
  // previews, 80 to 110 ms and 120 to 140 ms. An event belongs to the registration or preview it
  // was recorded under, and the replay hands it out when the host opens the one with the same
  // position.
  b.Call(KAVRO_SLOT_setOnCameraDataUpdate, 5 * kMs);
  b.Call(KAVRO_SLOT_setOnUsbStatusUpdate, 10 * kMs);
  // Recorded 2 ms after its registration at 10 ms; the check of a late registration below uses
  // this distance.
  b.Event(EventKind::kUsbStatus, 12 * kMs, {1});
  b.Call(KAVRO_SLOT_setOnSensorUpdate, 20 * kMs);
  // The last word has all bits set, so a value cut to fewer than 64 bits on its way would show.
  b.Event(EventKind::kSensor, 30 * kMs, {1, 2, 3, ~0ull});
  b.Event(EventKind::kRotation, 35 * kMs, {4, 5, 6});
  b.Event(EventKind::kSensor, 40 * kMs, {7, 8, 9, 10});
  b.Event(EventKind::kRotation, 45 * kMs, {11, 12, 13});
  b.Call(KAVRO_SLOT_clearOnSensorUpdate, 50 * kMs);
  b.Call(KAVRO_SLOT_setOnSensorUpdate, 60 * kMs);
  b.Event(EventKind::kSensor, 70 * kMs, {14, 15, 16, 17});
  b.Call(KAVRO_SLOT_startCameraPreview, 80 * kMs);
  b.Frame(90 * kMs, frames[0], -1);
  b.Frame(100 * kMs, frames[1], -2);
  b.Call(KAVRO_SLOT_stopCameraPreview, 110 * kMs);
  b.Call(KAVRO_SLOT_startCameraPreview, 120 * kMs);
  b.Frame(130 * kMs, frames[2], -3);
  b.Call(KAVRO_SLOT_stopCameraPreview, 140 * kMs);
  // Brightness events long after their registration: the replay clears first.
  b.Call(KAVRO_SLOT_setOnGlassBrightUpdate, 0);
  b.Event(EventKind::kGlassBrightness, 800 * kMs, {static_cast<uint64_t>(-5)});
  b.Event(EventKind::kGlassBrightness, 900 * kMs, {6});
  b.Call(KAVRO_SLOT_clearOnGlassBrightUpdate, 950 * kMs);
  const int64_t recorded_start = b.At(0);
  std::unique_ptr<Session> session = Session::FromFile(b.Close());
  ASSERT_TRUE(session->loaded()) << session->error();
  kavro::replay::SetCurrentSession(session.get());
  RuntimeApi t{};
  session->Environment(&t, BootTimeNs());
  const int64_t shift = session->shift_ns();
  // When something recorded at this offset should come on the replay's clock, given that the
  // replay follows the recording from the start.
  const auto due = [&](int64_t offset) { return recorded_start + offset + shift; };

  // Nothing comes before its handler is registered.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The USB event was due 12 ms in, and the test has now waited 30 ms from the environment call.
  // It is overdue, yet must not have been delivered without a handler.
  EXPECT_EQ(Got().Count(""), 0u);
  void* const user = reinterpret_cast<void*>(0x5150);
  // Read before the registration, so the lower bound of 2 ms after it cannot be too strict.
  const int64_t registered = BootTimeNs();
  t.setOnUsbStatusUpdate(&OnUsb, user);
  AwaitCount("usb", 1);
  const std::vector<Arrival> usb = Got().Of("usb");
  EXPECT_EQ(usb[0].what, "usb 1 " + W(user)) << "with the replay's user-data word";
  EXPECT_NE(usb[0].thread, ThreadId()) << "from a thread of the runtime";
  EXPECT_GE(usb[0].at_ns, due(12 * kMs));
  // The event's own time has passed by now, so the bound that matters is the distance from the
  // registration: recorded at 12 ms against 10 ms, it comes no sooner than 2 ms after this host
  // registered.
  EXPECT_GE(usb[0].at_ns, registered + 2 * kMs)
      << "a late registration gets the event as long after it as the recording did";

  // One registration opens both streams, sensor and rotation, and one clear closes both.
  t.setOnSensorUpdate(&OnSensor, &OnRotation, nullptr);
  AwaitCount("sensor", 2);
  AwaitCount("rotation", 2);
  const std::vector<Arrival> sensor = Got().Of("sensor");
  const std::vector<Arrival> rotation = Got().Of("rotation");
  EXPECT_EQ(sensor[0].what, "sensor 1 2 3 18446744073709551615");
  EXPECT_EQ(sensor[1].what, "sensor 7 8 9 10");
  EXPECT_EQ(rotation[0].what, "rotation 4 5 6");
  EXPECT_EQ(rotation[1].what, "rotation 11 12 13");
  EXPECT_GE(sensor[0].at_ns, due(30 * kMs));
  EXPECT_GE(sensor[1].at_ns, due(40 * kMs)) << "not before its recorded time, shifted";
  EXPECT_GE(rotation[1].at_ns, due(45 * kMs));
  EXPECT_NE(sensor[0].thread, rotation[0].thread) << "one thread per kind";
  // The last rotation came no earlier than 45 ms, so after this wait at least 85 ms have passed.
  // The third sensor event, recorded at 70 ms, is overdue by then and is held back just because
  // its registration has not been made again.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(Got().Count("sensor"), 2u) << "the second registration's event waits for it";
  t.clearOnSensorUpdate();
  t.setOnSensorUpdate(&OnSensor, &OnRotation, nullptr);
  AwaitCount("sensor", 3);
  EXPECT_EQ(Got().Of("sensor")[2].what, "sensor 14 15 16 17");
  EXPECT_GE(Got().Of("sensor")[2].at_ns, due(70 * kMs));
  t.clearOnSensorUpdate();

  // Frames: each preview start opens the next epoch.
  t.setOnCameraDataUpdate(&OnFrame, nullptr);
  // The handler is set once; starting the preview is what releases the frames. The first start
  // gives the two frames of the first preview, and the third frame waits for the second start.
  t.startCameraPreview();
  AwaitCount("frame", 2);
  t.stopCameraPreview();
  t.startCameraPreview();
  AwaitCount("frame", 3);
  t.stopCameraPreview();
  const std::vector<Arrival> delivered = Got().Of("frame");
  ASSERT_EQ(delivered.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The values -1, -2 and -3 were given in the order of recording, so this checks the order of
    // delivery along with the size and dimensions.
    EXPECT_EQ(delivered[i].what, "frame 4608 64x48 " + std::to_string(-1 - i));
    EXPECT_EQ(delivered[i].bytes, frames[i]) << "frame " << i << ", byte for byte";
  }
  EXPECT_GE(delivered[2].at_ns, due(130 * kMs));

  // Cleared before their time came: the brightness events never come, not
  // even after the clear returned.
  t.setOnGlassBrightUpdate(&OnBright, nullptr);
  // The first brightness event was recorded 800 ms after its registration, so the clear takes
  // effect long before it. The loop below waits past the recorded clear at 950 ms, and so past the
  // time of both events.
  t.clearOnGlassBrightUpdate();
  while (BootTimeNs() < due(950 * kMs)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Got().Count("brightness"), 0u);

  std::map<std::string, std::string> report = ReportLines(*session);
  // The four numbers are the events recorded, delivered, skipped and still due. In each line the
  // first is the sum of the other three; both brightness events count as skipped.
  EXPECT_EQ(report["stream usb_status"], "stream usb_status 1 1 0 0");
  EXPECT_EQ(report["stream sensor"], "stream sensor 3 3 0 0");
  EXPECT_EQ(report["stream rotation"], "stream rotation 2 2 0 0");
  EXPECT_EQ(report["stream camera_frames"], "stream camera_frames 3 3 0 0");
  EXPECT_EQ(report["stream brightness"], "stream brightness 2 0 2 0");
}

// What a host waits for before it clears or stops: the open epoch's
// deliveries not yet made, the one whose handler still runs included.
TEST(ReplayRuntime, TheDeliveriesDueAreTheOpenEpochsRestWithTheOneInFlight) {
  CaptureBuilder b("due.kxcap",
                   Info({KAVRO_SLOT_setOnGlassBrightUpdate, KAVRO_SLOT_clearOnGlassBrightUpdate}));
  b.Call(KAVRO_SLOT_setOnGlassBrightUpdate, 0);
  b.Event(EventKind::kGlassBrightness, 1 * kMs, {1});
  b.Event(EventKind::kGlassBrightness, 2 * kMs, {2});
  // A minute away, so it stays due for as long as the test runs and is what the clear has to skip.
  b.Event(EventKind::kGlassBrightness, 60000 * kMs, {3});
  b.Call(KAVRO_SLOT_clearOnGlassBrightUpdate, 60001 * kMs);
  std::unique_ptr<Session> session = Session::FromFile(b.Close());
  ASSERT_TRUE(session->loaded()) << session->error();
  kavro::replay::SetCurrentSession(session.get());
  // Kinds go by the names the report uses for its streams. A known kind with nothing open gives 0,
  // an unknown name -1, so a host can tell a misspelt kind from a finished one.
  EXPECT_EQ(session->DeliveriesDue("brightness"), 0) << "before the environment call";
  EXPECT_EQ(session->DeliveriesDue("glass_brightness"), -1) << "no such kind";
  RuntimeApi t{};
  session->Environment(&t, BootTimeNs());
  EXPECT_EQ(session->DeliveriesDue("brightness"), 0) << "no epoch open yet";

  // Static, because the handler is a plain function pointer and its lambda can capture nothing.
  static std::atomic<int> entered{0};
  static std::atomic<bool> release{false};
  const KavroGlassBrightHandler holding = [](int32_t, void*) {
    // Counted before the wait, so entered == 1 means the first handler is running and will not
    // return until release is set.
    ++entered;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Like AwaitCount, but for any condition; what names it in the message if the time runs out.
  const auto await = [](const std::function<bool()>& done, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited in vain for " << what;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  t.setOnGlassBrightUpdate(holding, nullptr);
  await([] { return entered.load() == 1; }, "the first delivery");
  // The delivery whose handler has not returned still counts as due. A host that waits for 0
  // before it clears therefore does not clear in the middle of a handler.
  EXPECT_EQ(session->DeliveriesDue("brightness"), 3) << "the one in flight and two to come";
  EXPECT_EQ(ReportLines(*session)["stream brightness"], "stream brightness 3 0 0 3")
      << "recorded = delivered + skipped + due at any moment";
  release.store(true);
  // Entering the second handler is not enough: its delivery stays due until the handler returns.
  // Waiting for 1 due as well makes sure both deliveries are counted before the clear. release
  // stays true, so the second handler does not block.
  await([&] { return entered.load() == 2 && session->DeliveriesDue("brightness") == 1; },
        "the second delivery's return");
  EXPECT_EQ(session->DeliveriesDue("sensor"), 0) << "another kind, never opened";
  t.clearOnGlassBrightUpdate();
  // Checked right after the clear without waiting: the event a minute away is given up at once,
  // and 3 recorded = 2 delivered + 1 skipped + 0 due.
  EXPECT_EQ(session->DeliveriesDue("brightness"), 0) << "the closed epoch's rest is skipped";
  EXPECT_EQ(ReportLines(*session)["stream brightness"], "stream brightness 3 2 1 0")
      << "the rest counted as skipped at once";

  // A replay that never registers: whatever the recording delivered is
  // skipped, none left unaccounted for.
  std::unique_ptr<Session> unregistered = Session::FromFile(b.Close());
  // Holds before the environment call already, and again after it: with no epoch open nothing is
  // due, so all three events count as skipped.
  EXPECT_EQ(ReportLines(*unregistered)["stream brightness"], "stream brightness 3 0 3 0");
  RuntimeApi u{};
  unregistered->Environment(&u, BootTimeNs());
  EXPECT_EQ(ReportLines(*unregistered)["stream brightness"], "stream brightness 3 0 3 0");
}

// ---- Cut and corrupt captures.

std::string VsyncCapture(int calls) {
  CaptureBuilder b("vsync.kxcap", Info({KAVRO_SLOT_getVsyncData}));
  // Call number i answers i, so an answer tells directly which recorded call it came from.
  for (int i = 1; i <= calls; ++i) b.Call(KAVRO_SLOT_getVsyncData, i * kMs).SetResult(Integer(i));
  return b.Close();
}

TEST(ReplayRuntime, ACutOrCorruptCaptureReplaysUpToTheCutAndSaysSo) {
  const std::vector<uint8_t> whole = capture_test::FileBytes(VsyncCapture(100));
  const std::string path = capture_test::ScratchPath("cut.kxcap");
  // A size of 0 stands for the cut whose place has to be read from the file, at the start of the
  // end record. The corrupt case keeps the full length and damages one record near the middle.
  const struct {
    const char* what;
    size_t size;     // of the copy
    int corrupt_at;  // a byte turned into no record's tag, or -1
    const char* ending;
    const char* message;  // a part of it
    bool every_call;      // the cut leaves every call
  } cases[] = {
      {"cut inside a record", whole.size() * 3 / 5 + 1, -1, "cut", "", false},
      {"cut after a whole record", 0, -1, "cut", "without an end record", true},
      {"a corrupt record", whole.size(), static_cast<int>(whole.size() / 2), "corrupt",
       "not a record", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> copy = whole;
    if (c.size != 0) {
      copy.resize(c.size);
    } else {
      // Up to the record before the end record: the end record is the last
      // record of a clean capture.
      const capture_test::ReadBack read = capture_test::ReadAll(whole);
      // Cutting where the end record begins leaves all 100 calls whole, so the lost ending is the
      // one thing that differs from a clean capture.
      copy.resize(read.records.back().offset);
    }
    if (c.corrupt_at >= 0) {
      // The record holding that byte: overwrite its tag.
      const capture_test::ReadBack read = capture_test::ReadAll(whole);
      for (const Record& r : read.records) {
        // The first record that ends after the chosen byte is the one holding it. Its tag is at
        // its start, so the byte changed is at r.offset, not at corrupt_at itself.
        if (r.offset + r.length > static_cast<uint64_t>(c.corrupt_at)) {
          copy[r.offset] = 0x55;
          break;
        }
      }
    }
    capture_test::WriteFile(path, copy.data(), copy.size());
    std::unique_ptr<Session> session = Session::FromFile(path);
    ASSERT_TRUE(session->loaded()) << session->error();
    kavro::replay::SetCurrentSession(session.get());
    RuntimeApi t{};
    session->Environment(&t, BootTimeNs());
    // The number of calls read before the cut. It depends on the record sizes, so the damaged
    // cases check it against wide bounds and the loop below uses the number itself.
    const size_t recorded = session->recorded()->calls[KAVRO_SLOT_getVsyncData];
    if (c.every_call) {
      EXPECT_EQ(recorded, 100u);
    } else {
      EXPECT_GT(recorded, 10u);
      EXPECT_LT(recorded, 100u);
    }
    // Asks three times more than was recorded: with 100 calls, numbers 101 to 103 answer 100
    // again. Those three are the misses the report must count below.
    for (size_t i = 1; i <= recorded + 3; ++i) {
      EXPECT_EQ(t.getVsyncData() - session->shift_ns(), static_cast<int64_t>(std::min(i, recorded)))
          << "the recorded answers up to the cut, then the last again";
    }
    std::map<std::string, std::string> report = ReportLines(*session);
    EXPECT_EQ(report["capture.ending"], c.ending);
    // Checked with ASSERT because std::stoull below throws on the empty string that a missing line
    // would give.
    ASSERT_EQ(report.count("capture.ending_offset"), 1u);
    EXPECT_LE(std::stoull(report["capture.ending_offset"]), copy.size());
    EXPECT_NE(report["capture.ending_message"].find(c.message), std::string::npos)
        << report["capture.ending_message"];
    EXPECT_EQ(report["miss beyond_recorded getVsyncData"].rfind(
                  "miss beyond_recorded 41 getVsyncData 3 ", 0),
              0u);
  }
}

TEST(ReplayRuntime, WithoutACaptureItAnswersNothingAndSaysWhy) {
  std::unique_ptr<Session> session = Session::FromFile("/no/such/capture.kxcap");
  EXPECT_FALSE(session->loaded());
  EXPECT_EQ(session->ApiVersion(), 0);
  RuntimeApi table{};
  // Environment can still be called on a session that failed to load; it has to leave the table as
  // empty as it was. No session is made current here, as there is no slot to call.
  session->Environment(&table, BootTimeNs());
  const RuntimeApi empty{};
  EXPECT_EQ(std::memcmp(&table, &empty, sizeof table), 0) << "no slot filled";
  std::map<std::string, std::string> report = ReportLines(*session);
  EXPECT_EQ(report["capture.loaded"], "no");
  EXPECT_NE(report["capture.error"].find("cannot open /no/such/capture.kxcap"), std::string::npos)
      << report["capture.error"];
}

}  // namespace
