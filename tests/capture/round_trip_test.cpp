// Every record kind written by the recorder comes back from the reader as it
// was given, bit for bit, in order; the settings' frame selection and
// compression show in the file; the reader skips what a later minor version
// adds and refuses a later major version or a file that is no capture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "tests/capture/capture_test_support.h"
#include "tests/capture/record_equality.h"
#include "tools/capture/capture_fields.h"
#include "tools/capture/crc32c.h"
#include "tools/capture/proto_wire.h"
#include "tools/capture/record_codec.h"
#include "tools/foundation/boot_clock.h"

namespace {

using namespace kavro::capture;  // NOLINT
using capture_test::ReadAll;
using capture_test::ScratchPath;
using kavro::tools::BootTimeNs;
using kavro::tools::WallTimeNs;

// Writes captures through the recorder, or builds them byte by byte with the wire writer, and
// checks what the reader makes of them. The recorder tests keep what was appended and compare it
// with what ReadAll returns, so they cover the settings, the encoder and the decoder together. The
// reader tests frame and checksum records of their own, to give the reader versions and fields
// that this recorder does not write. Each expected list is in append order, which is also the
// order in the file.
TEST(CaptureRoundTrip, EveryRecordKindComesBackBitForBitInOrder) {
  const std::string path = ScratchPath("round-trip.kxcap");
  // Both clocks are read before the recorder opens the file, so the header's times cannot be
  // earlier than these. The boot time is bounded from above as well, by a second reading below.
  const int64_t boot_before = BootTimeNs();
  const int64_t wall_before = WallTimeNs();
  const capture_test::Sample sample = capture_test::WriteSample(path);
  const capture_test::ReadBack back = ReadAll(path);

  const HeaderRecord& h = back.header;
  EXPECT_EQ(h.magic, kMagic);
  EXPECT_EQ(h.format_major, kFormatMajor);
  EXPECT_EQ(h.format_minor, kFormatMinor);
  EXPECT_EQ(h.recorder, kRecorderName);
  EXPECT_GE(h.boot_time_ns, boot_before);
  EXPECT_LE(h.boot_time_ns, BootTimeNs());
  EXPECT_GE(h.wall_time_ns, wall_before);
  EXPECT_EQ(h.process_id, static_cast<uint32_t>(getpid()));
  const SessionInfo session = capture_test::SampleSession();
  EXPECT_EQ(h.api_version, session.api_version);
  // The size has to be asserted first: memcmp reads sizeof(RuntimeInfo) bytes and would run past
  // the end of a shorter field.
  ASSERT_EQ(h.runtime_info.size(), sizeof(RuntimeInfo));
  EXPECT_EQ(std::memcmp(h.runtime_info.data(), &session.runtime_info, sizeof(RuntimeInfo)), 0);
  EXPECT_EQ(h.runtime_name, "Test runtime");
  EXPECT_EQ(h.runtime_author, std::string(64, 'a'));
  // The header holds the settings written out in full, not the text they were parsed from, so "on"
  // comes back with each default spelled out.
  EXPECT_EQ(h.settings, SettingsText(capture_test::SettingsFrom("on")));
  EXPECT_EQ(h.filled_slots, session.filled_slots);

  // The order of the appends: call, event, frame, call, event, frame, ...
  std::vector<RecordKind> expected_kinds;
  // Each round gives a call, then an event and a frame while there are any left. Ten calls, four
  // events and four frames make four rounds of three records and six of a call alone: 18 records,
  // then End.
  for (size_t i = 0; i < sample.calls.size(); ++i) {
    expected_kinds.push_back(RecordKind::kSlotCall);
    if (i < sample.events.size()) expected_kinds.push_back(RecordKind::kEvent);
    if (i < sample.frames.size()) expected_kinds.push_back(RecordKind::kCameraFrame);
  }
  expected_kinds.push_back(RecordKind::kEnd);
  std::vector<RecordKind> kinds;
  std::vector<SlotCallRecord> calls;
  std::vector<EventRecord> events;
  std::vector<CameraFrameRecord> frames;
  for (const Record& r : back.records) {
    kinds.push_back(r.kind);
    if (r.kind == RecordKind::kSlotCall) calls.push_back(r.slot_call);
    if (r.kind == RecordKind::kEvent) events.push_back(r.event);
    if (r.kind == RecordKind::kCameraFrame) frames.push_back(r.camera_frame);
  }
  EXPECT_EQ(kinds, expected_kinds);
  EXPECT_EQ(calls, sample.calls);
  EXPECT_EQ(events, sample.events);
  EXPECT_EQ(frames, sample.frames);  // each in the encoding the sample expects

  // back() on an empty vector is undefined, so an unreadable capture has to stop the test here.
  ASSERT_FALSE(back.records.empty());
  const EndRecord& end = back.records.back().end;
  // With 18 records between header and End both sides are 19: the list holds End but not the
  // header, the count takes in the header but not End.
  EXPECT_EQ(end.records, back.records.size());  // the header and every record before End
  EXPECT_EQ(end.slot_calls, sample.calls.size());
  EXPECT_EQ(end.events, sample.events.size());
  EXPECT_EQ(end.camera_frames, sample.frames.size());
  EXPECT_EQ(end.camera_frames_skipped, 0u);
  EXPECT_EQ(end.dropped_slot_calls + end.dropped_events + end.dropped_camera_frames, 0u);
  EXPECT_FALSE(end.incomplete_at_close);
  EXPECT_GE(end.time_ns, h.boot_time_ns);
  EXPECT_EQ(back.ending, Ending::kClean);
}

TEST(CaptureRoundTrip, CompressionZeroKeepsFramesRaw) {
  const std::string path = ScratchPath("raw-frames.kxcap");
  const capture_test::Sample sample = capture_test::WriteSample(path, "compression=0");
  // Counts the frames met so far and is also the index of the matching sample frame, which works
  // because the file keeps the order of the appends.
  size_t frames = 0;
  for (const Record& r : ReadAll(path).records) {
    if (r.kind != RecordKind::kCameraFrame) continue;
    EXPECT_EQ(r.camera_frame.encoding, FrameEncoding::kRaw);
    EXPECT_EQ(r.camera_frame.data, sample.frames[frames].data);
    ++frames;
  }
  EXPECT_EQ(frames, sample.frames.size());
}

TEST(CaptureRoundTrip, TheFrameSettingsChooseWhichFramesAreRecorded) {
  struct Case {
    const char* settings;
    std::vector<uint64_t> recorded;  // frame indices
  };
  // Seven frames are offered in each case. The interval counts from frame 0, so every:3 takes 0, 3
  // and 6 and leaves out the other four.
  const Case cases[] = {
      {"frames=all", {0, 1, 2, 3, 4, 5, 6}},
      {"frames=every:3", {0, 3, 6}},
      {"frames=off", {}},
  };
  const std::vector<uint8_t> data = capture_test::PatternFrame(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::string path = ScratchPath("frame-settings.kxcap");
    std::string error;
    auto recorder = Recorder::Open(path, capture_test::SettingsFrom(c.settings),
                                   capture_test::SampleSession(), &error);
    ASSERT_NE(recorder, nullptr) << error;
    std::vector<uint64_t> queued;
    for (uint64_t i = 0; i < 7; ++i) {
      const Appended result = recorder->AppendCameraFrame(
          data.data(), static_cast<uint32_t>(data.size()), 64, 48, static_cast<int64_t>(i), 100);
      if (result == Appended::kQueued) {
        queued.push_back(i);
      } else {
        // Seven frames come nowhere near filling the default queue of 32 MiB, so a frame that was
        // not queued must have been left out by the setting. A drop would fail here.
        EXPECT_EQ(result, Appended::kSkipped);
      }
    }
    EXPECT_EQ(queued, c.recorded);
    ASSERT_TRUE(recorder->Close());
    // A closed recorder answers kClosed even where the setting would have skipped the frame, as
    // with frames=off.
    EXPECT_EQ(recorder->AppendCameraFrame(data.data(), 16, 4, 4, 0, 0), Appended::kClosed);
    std::vector<uint64_t> indices;
    const capture_test::ReadBack back = ReadAll(path);
    for (const Record& r : back.records) {
      if (r.kind == RecordKind::kCameraFrame) indices.push_back(r.camera_frame.index);
    }
    // A frame's index counts the frames offered, not those recorded: every:3 reads back as 0, 3, 6
    // and not as 0, 1, 2.
    EXPECT_EQ(indices, c.recorded);
    ASSERT_FALSE(back.records.empty());
    // For every:3 this is 7 - 3 = 4, for frames=off it is 7. The append after Close is not
    // counted.
    EXPECT_EQ(back.records.back().end.camera_frames_skipped, 7 - c.recorded.size());
  }
}

TEST(CaptureRoundTrip, DropsAndEndRecordsKeepEveryField) {
  RecordEncoder encoder;
  std::vector<uint8_t> bytes;
  // Every number differs from the others, so two fields swapped in the encoder or the decoder
  // would show. The values are given in the order in which the structs declare their members.
  DropsRecord drops{123, 4, 5, 6};
  EndRecord end{7, 8, 9, 10, 11, 12, 13, 14, 15, true};
  encoder.Drops(drops, &bytes);
  // The encoder appends to the vector, so the size after the first record is the offset at which
  // the second begins.
  const size_t drops_size = bytes.size();
  encoder.End(end, &bytes);
  // Skip each record's framing (0x0A and a one-byte length) and decode it.
  Record record;
  std::string error;
  // Skipping two bytes is right only while a record is shorter than 128 bytes; from there on its
  // length takes a second varint byte.
  ASSERT_TRUE(DecodeRecord(bytes.data() + 2, drops_size - 2, &record, &error)) << error;
  ASSERT_EQ(record.kind, RecordKind::kDrops);
  EXPECT_EQ(record.drops.time_ns, 123);
  EXPECT_EQ(record.drops.slot_calls, 4u);
  EXPECT_EQ(record.drops.events, 5u);
  EXPECT_EQ(record.drops.camera_frames, 6u);
  ASSERT_TRUE(
      DecodeRecord(bytes.data() + drops_size + 2, bytes.size() - drops_size - 2, &record, &error))
      << error;
  ASSERT_EQ(record.kind, RecordKind::kEnd);
  const EndRecord& e = record.end;
  EXPECT_EQ(e.time_ns, 7);
  EXPECT_EQ(std::vector<uint64_t>({e.records, e.slot_calls, e.events, e.camera_frames,
                                   e.camera_frames_skipped, e.dropped_slot_calls, e.dropped_events,
                                   e.dropped_camera_frames}),
            std::vector<uint64_t>({8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_TRUE(e.incomplete_at_close);
}

TEST(CaptureValues, ArgumentsTakeTheirKindFromTheirCType) {
  char buffer[8] = {};
  char* output = buffer;
  const char* key = "yy_ost";
  KavroUsbStatusHandler handler = [](int32_t, void*) {};
  EXPECT_EQ(ValueOf(int32_t{-3}).kind, ValueKind::kInteger);
  // The bits are held unsigned, a negative number sign-extended to 64 bits, so the cast back to
  // int64_t gives -3 again and not 4294967293.
  EXPECT_EQ(static_cast<int64_t>(ValueOf(int32_t{-3}).bits), -3);
  EXPECT_EQ(ValueOf(uint16_t{65535}).bits, 65535u);
  EXPECT_EQ(ValueOf(0.5f).kind, ValueKind::kFloat);
  // 0.5 as an IEEE 754 single: sign 0, biased exponent 126, fraction 0, which is 126 << 23 =
  // 0x3f000000. The bits are kept, not a converted number.
  EXPECT_EQ(ValueOf(0.5f).bits, 0x3f000000u);
  EXPECT_EQ(ValueOf(key).kind, ValueKind::kText);
  EXPECT_EQ(ValueOf(key).text_length, 6u);
  EXPECT_EQ(ValueOf(output).kind, ValueKind::kPointer);  // a buffer the runtime writes
  EXPECT_EQ(ValueOf(static_cast<char*>(nullptr)).kind, ValueKind::kNull);
  EXPECT_EQ(ValueOf(static_cast<const char*>(nullptr)).kind, ValueKind::kNull);
  EXPECT_EQ(ValueOf(handler).kind, ValueKind::kPointer);
  EXPECT_EQ(ValueOf(static_cast<void*>(nullptr)).kind, ValueKind::kNull);
  const std::string long_text(5000, 'x');
  // A longer text is cut: its length is capped at kMaxTextBytes instead of being refused.
  EXPECT_EQ(ValueOf(long_text.c_str()).text_length, kMaxTextBytes);
}

// A file made of the given records, each framed as the recorder frames them,
// ending in its checksum.
std::vector<uint8_t> FileOf(std::vector<std::vector<uint8_t>> records) {
  std::vector<uint8_t> file;
  wire::Writer w(&file);
  for (std::vector<uint8_t>& record : records) {
    // The checksum is computed before the writer appends its field, so it covers all of the
    // record's bytes ahead of that field. It must therefore be the last thing added to the record.
    wire::Writer(&record).Fixed32Always(fields::kRecordChecksum,
                                        Crc32c(0, record.data(), record.size()));
    w.Bytes(fields::kCaptureRecord, record.data(), record.size());
  }
  return file;
}

// Builds the header in two layers, as the file nests them: the header's own fields first, then
// those bytes as one field of a record. FileOf adds the checksum and the outer framing.
std::vector<uint8_t> HeaderMessage(uint32_t major, uint32_t minor, const std::string& magic,
                                   bool unknown_field) {
  std::vector<uint8_t> header;
  wire::Writer h(&header);
  h.Bytes(fields::kHeaderMagic, magic.data(), magic.size());
  h.Uint(fields::kHeaderFormatMajor, major);
  h.Uint(fields::kHeaderFormatMinor, minor);
  if (unknown_field) h.Fixed64Always(99, 1);
  std::vector<uint8_t> record;
  wire::Writer r(&record);
  r.Bytes(fields::kRecordHeader, header.data(), header.size());
  return record;
}

TEST(CaptureReader, SkipsWhatALaterMinorVersionAdds) {
  // A record of a kind unknown here, a known record with an unknown field.
  std::vector<uint8_t> unknown_kind;
  wire::Writer(&unknown_kind).Bytes(40, "x", 1);
  std::vector<uint8_t> drops;
  {
    std::vector<uint8_t> body;
    wire::Writer b(&body);
    b.Uint(fields::kDropsEvents, 3);
    b.Bytes(77, "later", 5);
    wire::Writer(&drops).Bytes(fields::kRecordDrops, body.data(), body.size());
  }
  std::vector<uint8_t> end;
  // An End record without fields has all its counts at 0, although records came before it. The
  // reader still ends kClean below: it does not hold the counts against the file.
  wire::Writer(&end).Bytes(fields::kRecordEnd, "", 0);
  const std::vector<uint8_t> file = FileOf(
      {HeaderMessage(kFormatMajor, kFormatMinor + 5, kMagic, true), unknown_kind, drops, end});
  const capture_test::ReadBack back = ReadAll(file);
  EXPECT_EQ(back.header.format_minor, kFormatMinor + 5);
  // Four records went in and three come back, because the header is handed over apart from the
  // list. The unknown kind keeps its place as kUnknown.
  ASSERT_EQ(back.records.size(), 3u);
  EXPECT_EQ(back.records[0].kind, RecordKind::kUnknown);
  EXPECT_EQ(back.records[1].kind, RecordKind::kDrops);
  EXPECT_EQ(back.records[1].drops.events, 3u);
  EXPECT_EQ(back.records[2].kind, RecordKind::kEnd);
  EXPECT_EQ(back.ending, Ending::kClean);
}

TEST(CaptureReader, RefusesALaterMajorVersionAndWhatIsNoCapture) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* error;
  };
  const std::string text = "just some text\n";
  // The first expected text spells out 2.0 and 1.1, so it has to change together with the format
  // version constants. In the last case 0x2a is field 5, length-delimited (5 * 8 + 2 = 42), and
  // 0x00 its length: an empty drops record.
  const Case cases[] = {
      {"a later major version", FileOf({HeaderMessage(kFormatMajor + 1, 0, kMagic, false)}),
       "capture format 2.0 is newer than this reader's (1.1)"},
      {"an empty file", {}, "empty"},
      {"text", std::vector<uint8_t>(text.begin(), text.end()), "not a capture"},
      {"another magic", FileOf({HeaderMessage(1, 0, "other-format", false)}), "not a capture"},
      {"major version 0", FileOf({HeaderMessage(0, 1, kMagic, false)}), "not a capture"},
      {"a drops record first", FileOf({{0x2a, 0x00}}), "no header record first"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(CaptureReader::FromMemory(c.file.data(), c.file.size(), &error), nullptr) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
