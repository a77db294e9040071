// Every record of a capture ends in the CRC-32C of its bytes: any byte of a
// capture changed is reported (cut or corrupt, at the record that holds it)
// and never reads as clean, while a capture of format 1.0, which holds no
// checksums, still reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/capture/capture_test_support.h"
#include "tests/capture/record_equality.h"
#include "tools/capture/crc32c.h"
#include "tools/capture/proto_wire.h"
#include "tools/capture/record_codec.h"

#ifndef KAVRO_CAPTURE_TEST_DATA
#error "the build names the folder of the capture tests' data"
#endif

namespace {

using namespace kavro::capture;  // NOLINT
using capture_test::ReadAll;

// Tests the checksum function alone, then the reader on captures that carry checksums and on one
// that does not. The suite's setup writes the sample once and shares its bytes and record starts;
// the tests damage copies, never the shared bytes. Flipped bytes must stop the reader at the
// damaged record, and so must a record rebuilt with its checksum missing or moved. The stored
// older capture is compared with the sample records kind by kind.
TEST(CaptureChecksum, IsTheCastagnoliCrcInAnyPieces) {
  const std::string check = "123456789";
  // This is the published check value of CRC-32C for these nine digits; the common CRC-32 gives
  // another, so a mix-up of polynomials fails here.
  EXPECT_EQ(Crc32c(0, check.data(), check.size()), 0xE3069283u);
  EXPECT_EQ(Crc32c(0, nullptr, 0), 0u);
  // Pieces of every length around the 8-byte step give the whole's CRC.
  std::vector<uint8_t> bytes(100);
  // As 37 is odd, the 100 bytes all differ (i = 7 wraps from 270 to 14), which helps to show bytes
  // skipped or taken twice.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  const uint32_t whole = Crc32c(0, bytes.data(), bytes.size());
  // The first piece's CRC is the second call's start value. The splits run from an empty first
  // piece to 17 bytes, two steps of 8 and one over.
  for (size_t split = 0; split <= 17; ++split) {
    EXPECT_EQ(Crc32c(Crc32c(0, bytes.data(), split), bytes.data() + split, bytes.size() - split),
              whole)
        << split;
  }
}

class CaptureIntegrity : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = capture_test::ScratchPath("integrity.kxcap");
    capture_test::WriteSample(path);
    bytes_ = new std::vector<uint8_t>(capture_test::FileBytes(path));
    const capture_test::ReadBack clean = ReadAll(*bytes_);
    ASSERT_EQ(clean.ending, Ending::kClean);
    // The reader gives the header apart from the records, so its start is put in by hand, and
    // records[i] begins at index i + 1.
    starts_ = new std::vector<uint64_t>{0};
    for (const Record& r : clean.records) {
      EXPECT_TRUE(r.checksummed);
      starts_->push_back(r.offset);
    }
  }
  static std::vector<uint8_t>* bytes_;
  static std::vector<uint64_t>* starts_;  // where each record begins: the header's 0 first
};
std::vector<uint8_t>* CaptureIntegrity::bytes_ = nullptr;
std::vector<uint64_t>* CaptureIntegrity::starts_ = nullptr;

TEST_F(CaptureIntegrity, EveryChangedByteIsReportedAtItsRecordAndNoneReadsClean) {
  const std::vector<uint8_t>& clean = *bytes_;
  const std::vector<uint64_t>& starts = *starts_;
  // One bit (a varint's continuation bit among them), and the whole byte.
  for (const uint8_t mask : {0x01, 0x80, 0xff}) {
    for (size_t at = 0; at < clean.size(); ++at) {
      std::vector<uint8_t> bytes = clean;
      bytes[at] ^= mask;
      // upper_bound finds the first start past the byte, and the one before it is the record's.
      // With starts 0, 40 and 90, byte 40 gives index 2 - 1 = 1, so a record's first byte counts
      // as its own.
      const size_t record =
          static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) -
          1;
      std::string error;
      auto reader = CaptureReader::FromMemory(bytes.data(), bytes.size(), &error);
      // The header is read while the reader is being made, so damage there gives no reader at all
      // instead of an ending.
      if (record == 0) {
        ASSERT_EQ(reader, nullptr) << "the header read clean with byte " << at << " ^ " << +mask;
        continue;
      }
      ASSERT_NE(reader, nullptr) << "byte " << at << " ^ " << +mask << ": " << error;
      Record r;
      size_t read = 0;
      while (reader->Next(&r)) {
        ++read;
        // The count is raised first, so the first record is compared with starts[1], past the
        // header.
        ASSERT_EQ(r.offset, starts[read]) << "byte " << at << " ^ " << +mask;
      }
      // A changed length can reach past the end of the file, which looks just like a cut, so
      // either ending is accepted.
      ASSERT_TRUE(reader->ending() == Ending::kCorrupt || reader->ending() == Ending::kCut)
          << "byte " << at << " ^ " << +mask << " read clean";
      ASSERT_EQ(reader->ending_offset(), starts[record])
          << "byte " << at << " ^ " << +mask << ": " << reader->ending_message();
      // The header is not counted among the records read: damage in the record at index 3 leaves 2
      // read.
      ASSERT_EQ(read, record - 1);
    }
  }
}

// The sample's bytes with one record's checksum field taken out (and its
// length mended), or moved before the kind's field.
std::vector<uint8_t> Refitted(const std::vector<uint8_t>& file, uint64_t start, bool keep_moved) {
  // The start must be that of a record: one tag byte is skipped and the length read. In a file of
  // 500 bytes with start 100 and a length of two bytes, 397 remain, so the body begins at 103.
  wire::Reader framing(file.data() + start + 1, file.size() - start - 1);
  uint64_t length = 0;
  EXPECT_TRUE(framing.Varint(&length));
  const size_t body = file.size() - framing.remaining();
  std::vector<uint8_t> record(file.begin() + static_cast<std::ptrdiff_t>(body),
                              file.begin() + static_cast<std::ptrdiff_t>(body + length));
  // The checksum field is copied out first, since the resize below drops it.
  std::vector<uint8_t> checksum(record.end() - kChecksumFieldBytes, record.end());
  record.resize(record.size() - kChecksumFieldBytes);
  if (keep_moved) record.insert(record.begin(), checksum.begin(), checksum.end());
  std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(start));
  // A new tag and length are written for the new size, so the framing stays valid and the reader
  // gets as far as the checksum rule.
  wire::Writer(&out).Bytes(1, record.data(), record.size());
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(body + length), file.end());
  return out;
}

TEST_F(CaptureIntegrity, ARecordMustEndInItsChecksum) {
  // Index 2 is the second record after the header, so exactly one good record comes before the
  // damage.
  const uint64_t second = (*starts_)[2];
  capture_test::ReadBack back = ReadAll(Refitted(*bytes_, second, false));
  EXPECT_EQ(back.ending, Ending::kCorrupt);
  EXPECT_EQ(back.ending_offset, second);
  EXPECT_EQ(back.message, "a record without its checksum");
  EXPECT_EQ(back.records.size(), 1u);

  back = ReadAll(Refitted(*bytes_, second, true));
  EXPECT_EQ(back.ending, Ending::kCorrupt);
  EXPECT_EQ(back.ending_offset, second);
  EXPECT_NE(back.message.find("not its last field"), std::string::npos) << back.message;

  std::string error;
  // Without a reader there is no ending to ask for, so the place of the damage is looked for in
  // the error text.
  const std::vector<uint8_t> header = Refitted(*bytes_, 0, false);
  EXPECT_EQ(CaptureReader::FromMemory(header.data(), header.size(), &error), nullptr);
  EXPECT_NE(error.find("corrupt at byte 0"), std::string::npos) << error;
}

TEST(CaptureFormatOneZero, ACaptureWithoutChecksumsStillReadsWhole) {
  // Written by the recorder of format 1.0 from the sample records.
  const capture_test::ReadBack back =
      ReadAll(std::string(KAVRO_CAPTURE_TEST_DATA) + "/capture-1.0.kxcap");
  EXPECT_EQ(back.header.format_major, 1u);
  EXPECT_EQ(back.header.format_minor, 0u);
  EXPECT_EQ(back.header.recorder, "kavro_capture 1.0");
  EXPECT_EQ(back.ending, Ending::kClean);
  const capture_test::Sample sample = capture_test::SampleRecords();
  std::vector<SlotCallRecord> calls;
  std::vector<EventRecord> events;
  std::vector<CameraFrameRecord> frames;
  // Sorting by kind matches the sample's three lists: order is checked within a kind, but not
  // between kinds.
  for (const Record& r : back.records) {
    EXPECT_FALSE(r.checksummed);
    if (r.kind == RecordKind::kSlotCall) calls.push_back(r.slot_call);
    if (r.kind == RecordKind::kEvent) events.push_back(r.event);
    if (r.kind == RecordKind::kCameraFrame) frames.push_back(r.camera_frame);
  }
  // The threads are the writing process's.
  ASSERT_EQ(calls.size(), sample.calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    // Taking over the sample's thread lets the whole records be compared, so every other field
    // that equality covers still counts.
    calls[i].thread = sample.calls[i].thread;
    EXPECT_EQ(calls[i], sample.calls[i]) << i;
  }
  ASSERT_EQ(events.size(), sample.events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    events[i].thread = sample.events[i].thread;
    EXPECT_EQ(events[i], sample.events[i]) << i;
  }
  ASSERT_EQ(frames.size(), sample.frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i].thread = sample.frames[i].thread;
    EXPECT_EQ(frames[i], sample.frames[i]) << i;
  }
}

}  // namespace
