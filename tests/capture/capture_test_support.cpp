#include "tests/capture/capture_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/rig/scratch_folder.h"
#include "tools/capture/slot_call.h"
#include "tools/foundation/boot_clock.h"

namespace capture_test {

using namespace kavro::capture;  // NOLINT
using kavro::tools::CurrentThreadId;
using kavro::tools::EventWord;

std::string ScratchPath(const std::string& name) { return rig::ScratchFolder() + "/" + name; }

// A file that cannot be opened gives an empty vector, not a test failure.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed parse
// the test goes on with whatever the settings hold.
Settings SettingsFrom(const std::string& text) {
  Settings settings;
  std::string error;
  EXPECT_TRUE(ParseSettings(text, &settings, &error)) << text << ": " << error;
  return settings;
}

SessionInfo SampleSession() {
  SessionInfo session;
  session.api_version = -7;
  RuntimeInfo& info = session.runtime_info;
  const uint8_t reserved[4] = {1, 2, 0xfe, 0xff};
  std::memcpy(info.reserved, reserved, sizeof reserved);
  std::strcpy(info.name, "Test runtime");
  std::memset(info.author, 'a', sizeof info.author);  // no terminator: the whole field counts
  session.filled_slots = {0, 3, 26, 35, 41, 57};
  return session;
}

// i / 64 is the row, so every byte of a row is equal and each row is 3 above the one before,
// modulo 256. With seed 1, row 0 holds 3, row 1 holds 6 and the last row, 71, holds 216.
std::vector<uint8_t> PatternFrame(int seed) {
  std::vector<uint8_t> frame(64 * 48 * 3 / 2);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i / 64 + seed) * 3);
  return frame;
}

// A xorshift generator, so the same seed gives the same bytes in each run. Its state must not
// start at zero, since it would then stay zero; the added constant prevents that for small seeds.
std::vector<uint8_t> NoiseFrame(int seed) {
  std::vector<uint8_t> frame(64 * 48 * 3 / 2);
  uint32_t state = 2463534242u + static_cast<uint32_t>(seed);
  for (uint8_t& byte : frame) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state);
  }
  return frame;
}

Value IntegerValue(int64_t v) {
  Value value;
  value.kind = ValueKind::kInteger;
  value.integer = v;
  return value;
}
// Takes the raw bits instead of a float, so that a NaN payload cannot change on the way in.
Value FloatBits(uint32_t bits) {
  Value value;
  value.kind = ValueKind::kFloat;
  value.float_bits = bits;
  return value;
}
Value TextValue(const std::string& text) {
  Value value;
  value.kind = ValueKind::kText;
  value.text = text;
  return value;
}
Value Mark(ValueKind kind) {
  Value value;
  value.kind = kind;
  return value;
}
Output Bytes(uint32_t argument, std::vector<uint8_t> bytes) {
  Output output;
  output.argument = argument;
  output.bytes = std::move(bytes);
  return output;
}
// Keeps only which argument the output belonged to; bytes stays empty.
Output NotRecorded(uint32_t argument) {
  Output output;
  output.argument = argument;
  output.recorded = false;
  return output;
}

namespace {

SlotCallRecord Call(int slot, int64_t begin, int64_t duration, std::vector<Value> arguments,
                    Value result, std::vector<Output> outputs) {
  SlotCallRecord call;
  call.slot = static_cast<uint32_t>(slot);
  call.thread = CurrentThreadId();
  call.begin_ns = begin;
  call.duration_ns = duration;
  call.arguments = std::move(arguments);
  call.result = std::move(result);
  call.outputs = std::move(outputs);
  return call;
}

ValueRef RefOf(const Value& value) {
  switch (value.kind) {
    case ValueKind::kInteger:
      return Integer(value.integer);
    case ValueKind::kFloat:
      // The float travels as its bit pattern in the integer field, never as a float.
      return ValueRef{ValueKind::kFloat, value.float_bits, nullptr, 0};
    case ValueKind::kText:
      return ValueRef{ValueKind::kText, 0, value.text.data(),
                      static_cast<uint32_t>(value.text.size())};
    case ValueKind::kPointer:
      return PointerMark(false);
    case ValueKind::kNull:
      return PointerMark(true);
    case ValueKind::kNone:
      break;
  }
  return ValueRef{};
}

// Replays one model record through SlotCall. The recorder side takes an end time, so it is rebuilt
// from the duration: 5000000000 and 1200 give 5000001200. It returns void because ASSERT_EQ
// requires that.
void Append(Recorder& recorder, const SlotCallRecord& model) {
  SlotCall call(static_cast<int>(model.slot), model.begin_ns, model.begin_ns + model.duration_ns);
  for (const Value& argument : model.arguments) call.AddArgument(RefOf(argument));
  // kNone stands for a slot without a result, so SetResult is left out altogether.
  if (model.result.kind != ValueKind::kNone) call.SetResult(RefOf(model.result));
  for (const Output& output : model.outputs) {
    if (output.recorded) {
      call.AddOutput(output.argument, output.bytes.data(),
                     static_cast<uint32_t>(output.bytes.size()));
    } else {
      call.AddOutputNotRecorded(output.argument);
    }
  }
  ASSERT_EQ(recorder.Append(call), Appended::kQueued);
}

}  // namespace

Sample SampleRecords() {
  Sample s;
  // A pose: odd floats kept bit for bit (a NaN with a payload, -0, the
  // smallest subnormal).
  std::vector<uint8_t> pose(28);
  // The other four words are 1.0, -0.5, the largest finite float and minus infinity. Seven words
  // of 4 bytes fill the 28-byte pose exactly.
  const uint32_t pose_words[7] = {0x7fc12345u, 0x80000000u, 0x00000001u, 0x3f800000u,
                                  0xbf000000u, 0x7f7fffffu, 0xff800000u};
  std::memcpy(pose.data(), pose_words, sizeof pose_words);
  const std::string config = "{\"ost\": 1}";
  std::vector<uint8_t> config_bytes(config.begin(), config.end());
  // The output includes the terminating zero but the result does not: the call returns 10 while 11
  // bytes are recorded.
  config_bytes.push_back(0);
  std::vector<uint8_t> focal(16);
  for (size_t i = 0; i < focal.size(); ++i) focal[i] = static_cast<uint8_t>(0xf0 + i);

  s.calls.push_back(Call(KAVRO_SLOT_getHeadPose, 5000000000, 1200,
                         {IntegerValue(5016666666), Mark(ValueKind::kPointer)}, IntegerValue(0),
                         {Bytes(1, pose)}));
  s.calls.push_back(Call(KAVRO_SLOT_getVsyncData, 5000001300, 80, {}, IntegerValue(INT64_MIN), {}));
  s.calls.push_back(Call(KAVRO_SLOT_getConfigByName, 5000002000, 90000,
                         {TextValue("yy_ost"), Mark(ValueKind::kPointer), IntegerValue(40000)},
                         IntegerValue(static_cast<int64_t>(config.size())),
                         {Bytes(1, config_bytes)}));
  s.calls.push_back(Call(KAVRO_SLOT_getTrackingHandSkeletonCAM, 5000100000, 3000,
                         {IntegerValue(1), Mark(ValueKind::kPointer)}, Value(), {NotRecorded(1)}));
  s.calls.push_back(Call(KAVRO_SLOT_getFocalLength, 5000110000, 10, {Mark(ValueKind::kPointer)},
                         Value(), {Bytes(0, focal)}));
  // A signalling NaN: its quiet bit is clear, and passing it through float arithmetic could set
  // that bit.
  s.calls.push_back(Call(KAVRO_SLOT_getTrackingHandPinchDistance, 5000120000, 15,
                         {IntegerValue(-1)}, FloatBits(0x7fa00001u), {}));
  s.calls.push_back(Call(KAVRO_SLOT_setOnUsbStatusUpdate, 5000130000, 40000,
                         {Mark(ValueKind::kPointer), Mark(ValueKind::kNull)}, Value(), {}));
  s.calls.push_back(
      Call(KAVRO_SLOT_setGestureLogLevel, 5000140000, 0, {TextValue("")}, Value(), {}));
  s.calls.push_back(Call(KAVRO_SLOT_openHeadTracker, 5000150000, 7, {}, Value(), {}));
  // The most negative 32-bit number must come back sign-extended to 64 bits, not as a large
  // positive one.
  s.calls.push_back(
      Call(KAVRO_SLOT_getGlassProductId, 5000160000, 7, {}, IntegerValue(INT32_MIN), {}));

  const auto event = [](EventKind kind, int64_t time, std::vector<uint64_t> words) {
    EventRecord e;
    e.kind = kind;
    e.thread = CurrentThreadId();
    e.time_ns = time;
    e.words = std::move(words);
    return e;
  };
  s.events.push_back(event(EventKind::kUsbStatus, 5000200000, {EventWord(1)}));
  s.events.push_back(event(EventKind::kGlassBrightness, 5000210000, {EventWord(-5)}));
  s.events.push_back(event(EventKind::kSensor, 5000220000,
                           {0, ~uint64_t{0}, 0x8000000000000000u, 0x0123456789abcdefu}));
  s.events.push_back(event(EventKind::kRotation, 5000230000, {3, 2, 1}));

  const auto frame = [](int64_t time, int64_t value, std::vector<uint8_t> data,
                        FrameEncoding encoding) {
    CameraFrameRecord f;
    f.thread = CurrentThreadId();
    f.time_ns = time;
    f.size = static_cast<uint32_t>(data.size());
    f.width = 64;
    f.height = 48;
    // Stored unsigned, so -1 becomes all ones; WriteSample casts it back to signed before handing
    // it to the recorder.
    f.value = static_cast<uint64_t>(value);
    f.encoding = encoding;
    f.data = std::move(data);
    return f;
  };
  // NV21 frames deflate row-delta filtered; other sizes plainly; noise is
  // kept raw, since deflating does not make it smaller.
  s.frames.push_back(
      frame(5000300000, 5000299999, PatternFrame(1), FrameEncoding::kDeflateNv21Delta));
  s.frames.push_back(frame(5000333333, -1, NoiseFrame(2), FrameEncoding::kRaw));
  std::vector<uint8_t> short_frame = PatternFrame(3);
  short_frame.resize(3000);
  s.frames.push_back(frame(5000350000, 7, short_frame, FrameEncoding::kDeflate));
  CameraFrameRecord null_frame = frame(5000366666, 42, {}, FrameEncoding::kRaw);
  // Set after the lambda has run, because that derives the size from the data and would leave 0.
  // The size is that of a full 64x48 NV21 frame although no bytes exist.
  null_frame.size = 4608;
  null_frame.null_frame = true;
  s.frames.push_back(null_frame);
  // Indexes count camera frames alone, in the order they are written, whatever calls and events
  // lie between them.
  for (size_t i = 0; i < s.frames.size(); ++i) s.frames[i].index = i;
  return s;
}

// Returns the model even when the recorder cannot be opened; the test has been marked as failed by
// then.
Sample WriteSample(const std::string& path, const std::string& settings) {
  Sample s = SampleRecords();
  std::string error;
  std::unique_ptr<Recorder> recorder =
      Recorder::Open(path, SettingsFrom(settings), SampleSession(), &error);
  EXPECT_NE(recorder, nullptr) << error;
  if (recorder == nullptr) return s;
  // The calls set the length of the loop, so there must be at least as many calls as events or
  // frames, or the surplus would never be written. Now 10 calls, 4 events and 4 frames give four
  // mixed rounds, then six calls alone.
  for (size_t i = 0; i < s.calls.size(); ++i) {
    Append(*recorder, s.calls[i]);
    if (i < s.events.size()) {
      const EventRecord& e = s.events[i];
      EXPECT_EQ(recorder->AppendEvent(e.kind, e.words.data(), static_cast<uint32_t>(e.words.size()),
                                      e.time_ns),
                Appended::kQueued);
    }
    if (i < s.frames.size()) {
      const CameraFrameRecord& f = s.frames[i];
      // A null frame passes a null pointer but keeps its size, so the recorder still learns how
      // large the frame was said to be.
      EXPECT_EQ(recorder->AppendCameraFrame(
                    f.null_frame ? nullptr : f.data.data(), f.size, static_cast<uint16_t>(f.width),
                    static_cast<uint16_t>(f.height), static_cast<int64_t>(f.value), f.time_ns),
                Appended::kQueued);
    }
  }
  EXPECT_TRUE(recorder->Close()) << recorder->error();
  return s;
}

namespace {

// Takes over the reader and copies each record, since the same Record object is reused for the
// next one.
ReadBack Drain(std::unique_ptr<CaptureReader> reader) {
  ReadBack back;
  back.header = reader->header();
  Record record;
  while (reader->Next(&record)) back.records.push_back(record);
  // The ending is asked for only once Next has returned false, when there is nothing left to read.
  back.ending = reader->ending();
  back.ending_offset = reader->ending_offset();
  back.message = reader->ending_message();
  return back;
}

}  // namespace

// A capture that cannot be opened marks the test as failed and gives an empty result whose ending
// is kNotYet, so callers can go on without a null check.
ReadBack ReadAll(const std::string& path) {
  std::string error;
  std::unique_ptr<CaptureReader> reader = CaptureReader::OpenFile(path, &error);
  if (reader == nullptr) {
    ADD_FAILURE() << path << ": " << error;
    return ReadBack{};
  }
  return Drain(std::move(reader));
}

// The reader is drained and destroyed before this returns, so the caller's bytes need to last only
// for the call.
ReadBack ReadAll(const std::vector<uint8_t>& bytes) {
  std::string error;
  std::unique_ptr<CaptureReader> reader =
      CaptureReader::FromMemory(bytes.data(), bytes.size(), &error);
  if (reader == nullptr) {
    ADD_FAILURE() << error;
    return ReadBack{};
  }
  return Drain(std::move(reader));
}

}  // namespace capture_test
