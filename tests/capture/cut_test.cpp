// A capture cut off at any byte reads up to its last whole record and says
// that it was cut, and where; a corrupt record stops the reading at that
// record, with every record before it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "tests/capture/capture_test_support.h"
#include "tools/capture/record_codec.h"

namespace {

using namespace kavro::capture;  // NOLINT
using capture_test::ReadAll;

// Reads shortened and altered copies of one sample capture and checks how many records come back,
// how the reading ended and at which offset. The sample is written once for the suite, and a clean
// read of it supplies the record boundaries that the tests compare against. ends_[n] is both the
// end of the nth record after the header and the start of the next, so a count of records read is
// also the index of the expected stopping offset. The tests share these bytes and boundaries, so a
// test that alters the capture must work on its own copy.
class CaptureCut : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = capture_test::ScratchPath("cut-source.kxcap");
    capture_test::WriteSample(path);
    bytes_ = new std::vector<uint8_t>(capture_test::FileBytes(path));
    const capture_test::ReadBack full = ReadAll(*bytes_);
    // The boundaries are taken from this read, so they mean nothing unless it reached the end
    // record.
    ASSERT_EQ(full.ending, Ending::kClean);
    // Where each record ends: the header first.
    ends_ = new std::vector<uint64_t>{full.records.front().offset};
    for (const Record& r : full.records) ends_->push_back(r.offset + r.length);
    // Shows that the records account for the file up to its last byte.
    ASSERT_EQ(ends_->back(), bytes_->size());
  }
  static std::vector<uint8_t>* bytes_;
  static std::vector<uint64_t>* ends_;  // ends_[0]: the header's end
};
std::vector<uint8_t>* CaptureCut::bytes_ = nullptr;
std::vector<uint64_t>* CaptureCut::ends_ = nullptr;

TEST_F(CaptureCut, EveryCutReadsUpToTheLastWholeRecordAndSaysWhere) {
  const std::vector<uint8_t>& bytes = *bytes_;
  const std::vector<uint64_t>& ends = *ends_;
  // The full length is left out, because the uncut file ends cleanly.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
    std::string error;
    auto reader = CaptureReader::FromMemory(bytes.data(), cut, &error);
    if (cut < ends[0]) {
      // No whole header: not readable as a capture, and it says so.
      EXPECT_EQ(reader, nullptr);
      EXPECT_NE(error.find(cut == 0 ? "empty" : "ends inside its first record"), std::string::npos)
          << error;
      continue;
    }
    ASSERT_NE(reader, nullptr) << error;
    // The last record end at or before the cut.
    const size_t whole =
        static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin() - 1);
    Record record;
    size_t read = 0;
    while (reader->Next(&record)) {
      ++read;
      // The count is raised first, so ends[read] is the end of the record just returned; ends[0]
      // belongs to the header.
      EXPECT_EQ(record.offset + record.length, ends[read]);
    }
    // With ends {40, 100, 180}, a cut at 100 gives whole = 1, as the record ending exactly there
    // is complete, while a cut at 99 gives 0.
    EXPECT_EQ(read, whole);
    EXPECT_EQ(reader->ending(), Ending::kCut);
    EXPECT_EQ(reader->ending_offset(), ends[whole]);
    const std::string& message = reader->ending_message();
    // On a boundary no partial record is left over, so only the absent end record shows that the
    // file was cut.
    if (cut == ends[whole]) {
      EXPECT_NE(message.find("without an end record"), std::string::npos) << message;
    } else {
      EXPECT_TRUE(message.find("ends inside") != std::string::npos ||
                  message.find("incomplete") != std::string::npos)
          << message;
    }
  }
}

TEST_F(CaptureCut, AFileCutOnDiskReadsAsTheSameBytesInMemory) {
  const std::vector<uint8_t>& bytes = *bytes_;
  const std::string path = capture_test::ScratchPath("cut.kxcap");
  for (const uint64_t end : *ends_) {
    // One byte before, at and after each boundary. For the last one, the middle value is the whole
    // file and the next is skipped as past its end.
    for (const uint64_t cut : {end - 1, end, end + 1}) {
      if (cut > bytes.size()) continue;
      SCOPED_TRACE("cut at " + std::to_string(cut));
      capture_test::WriteFile(path, bytes.data(), cut);
      std::string file_error, memory_error;
      auto from_file = CaptureReader::OpenFile(path, &file_error);
      auto from_memory = CaptureReader::FromMemory(bytes.data(), cut, &memory_error);
      // Both readers must accept or both refuse; the checks below rely on this.
      ASSERT_EQ(from_file == nullptr, from_memory == nullptr);
      if (from_file == nullptr) {
        EXPECT_EQ(file_error, memory_error);
        continue;
      }
      Record a, b;
      while (from_memory->Next(&b)) {
        ASSERT_TRUE(from_file->Next(&a));
        EXPECT_EQ(a.offset, b.offset);
        EXPECT_EQ(a.kind, b.kind);
      }
      // The loop follows the memory reader, so this catches an extra record from the file, and
      // brings that reader to its end before its ending is compared.
      EXPECT_FALSE(from_file->Next(&a));
      EXPECT_EQ(from_file->ending(), from_memory->ending());
      EXPECT_EQ(from_file->ending_offset(), from_memory->ending_offset());
    }
  }
}

TEST_F(CaptureCut, ACorruptRecordStopsTheReadingAtThatRecord) {
  const std::vector<uint64_t>& ends = *ends_;
  // Records by position: 0 is the first after the header.
  const capture_test::ReadBack full = ReadAll(*bytes_);
  // Finds the first deflated camera frame; the sample has to hold one. The encoding is looked at
  // only once the kind matches.
  size_t frame = 0;
  while (full.records[frame].kind != RecordKind::kCameraFrame ||
         full.records[frame].camera_frame.encoding != FrameEncoding::kDeflate) {
    ++frame;
  }
  // The record index is also the number of records expected before the stop, and ends[record] is
  // the expected offset.
  struct Case {
    const char* what;
    size_t record;  // the record the change lands in
    std::function<void(std::vector<uint8_t>*)> change;
    const char* message;
  };
  const size_t second = 1;
  const Case cases[] = {
      {"a tag that is no record", second,
       [&](std::vector<uint8_t>* b) { (*b)[ends[second]] = 0x12; }, "not a record"},
      {"a tag that never ends", second,
       [&](std::vector<uint8_t>* b) { std::fill_n(b->begin() + ends[second], 11, 0xff); },
       "tag is malformed"},
      {"a length beyond any record", second,
       [&](std::vector<uint8_t>* b) {
         // A record tag, then a five-byte varint with all 35 value bits set: 34359738367.
         const uint8_t huge[] = {0x0a, 0xff, 0xff, 0xff, 0xff, 0x7f};
         std::copy(std::begin(huge), std::end(huge), b->begin() + ends[second]);
       },
       "more than any record holds"},
      {"a deflated frame with a changed byte", frame,
       [&](std::vector<uint8_t>* b) { (*b)[ends[frame + 1] - 8] ^= 0x55; },
       "checksum does not match"},
      {"a deflated frame that does not inflate, its checksum right", frame,
       [&](std::vector<uint8_t>* b) {
         // Keeps the real frame's fields and swaps only the data. Encoding it anew gives a
         // matching checksum, so the reading gets as far as inflating.
         CameraFrameRecord bad = full.records[frame].camera_frame;
         const uint8_t garbage[] = {0x78, 0x01, 0xff, 0xff, 0xff};
         std::vector<uint8_t> record;
         RecordEncoder().CameraFrame(bad, garbage, sizeof garbage, &record);
         // The new record may differ in length. Nothing before ends[frame] moves, so that offset
         // still holds; later boundaries may shift, but the reading stops before them.
         b->erase(b->begin() + ends[frame], b->begin() + ends[frame + 1]);
         b->insert(b->begin() + ends[frame], record.begin(), record.end());
       },
       "does not inflate"},
      {"data after the end record", full.records.size(),
       [&](std::vector<uint8_t>* b) {
         const std::vector<uint8_t> drops = {0x0a, 0x02, 0x2a, 0x00};
         // Goes in behind the end record, so every original record is read first and the expected
         // offset is the old file size.
         b->insert(b->end(), drops.begin(), drops.end());
       },
       "after the end record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that changes don't add up.
    std::vector<uint8_t> bytes = *bytes_;
    c.change(&bytes);
    const capture_test::ReadBack back = ReadAll(bytes);
    EXPECT_EQ(back.ending, Ending::kCorrupt);
    EXPECT_EQ(back.records.size(), c.record);
    EXPECT_EQ(back.ending_offset, ends[c.record]);
    EXPECT_NE(back.message.find(c.message), std::string::npos) << back.message;
  }
}

}  // namespace
