// Reads a capture file record by record, and tells how it ended: cleanly
// (an end record, nothing after it), cut off (the file ends inside a record,
// or after a whole record but without an end record), or corrupt (bytes
// that are no record). Every record before a cut or a corruption is read.
//
// The reader trusts nothing in the file: every length is checked against
// what is left, repeated fields are bounded (kMaxRepeated), camera frames
// inflate to exactly their recorded size, and from format 1.1 on every
// record ends in the CRC-32C of its bytes; a record that fails any of these
// counts as corrupt. A capture of format 1.0 (no checksums) reads as before.
#ifndef KAVRO_CAPTURE_CAPTURE_READER_H
#define KAVRO_CAPTURE_CAPTURE_READER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/capture/capture_records.h"

namespace kavro::capture {

enum class Ending {
  kNotYet,   // Next has not returned false yet
  kClean,    // the end record was the last record
  kCut,      // the file stops inside a record, or has no end record
  kCorrupt,  // a record that cannot be read; ending_offset() says where
};

// The largest record a reader accepts: a frame of 1 GiB and its fields.
inline constexpr uint64_t kMaxRecordBytes = (uint64_t{1} << 30) + 4096;

class CaptureReader {
 public:
  // Opens a file and reads its header. Null, with a reason, when the file
  // cannot be opened, holds no whole header first, is not a capture, or has
  // a newer major format version than this reader.
  static std::unique_ptr<CaptureReader> OpenFile(const std::string& path, std::string* error);
  // The same for a capture in memory; the bytes must outlive the reader.
  static std::unique_ptr<CaptureReader> FromMemory(const uint8_t* data, size_t size,
                                                   std::string* error);
  ~CaptureReader();
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  const HeaderRecord& header() const { return header_; }

  // The next record after the header (the end record included). False when
  // nothing more can be read; ending() then says why.
  bool Next(Record* record);

  Ending ending() const { return ending_; }
  // kCut: where the unreadable rest begins (the incomplete record's first
  // byte, or the end of the file when no end record came). kCorrupt: the
  // bad record's first byte.
  uint64_t ending_offset() const { return ending_offset_; }
  // What went wrong, in words, for kCut and kCorrupt.
  const std::string& ending_message() const { return ending_message_; }
  // The bytes of the Record message Next gave last (the header's after the
  // open), without the framing (0x0A and the length) the file wraps it in:
  // for copying a record into another capture as it stands.
  const std::vector<uint8_t>& record_bytes() const { return payload_; }
  // Whole records read so far, the header included.
  uint64_t records_read() const { return records_read_; }
  uint64_t file_size() const { return size_; }

 private:
  CaptureReader(std::FILE* file, const uint8_t* data, uint64_t size);
  bool ReadHeader(std::string* error);
  // Reads the next framed record's payload into payload_. kClean here only
  // means: the data ended at a record boundary.
  enum class Framing { kRecord, kEndOfData, kCut, kCorrupt };
  Framing ReadFraming(uint64_t* offset, std::string* message);
  size_t ReadBytes(uint8_t* out, size_t size);
  bool ReadVarint(uint64_t* value, bool* truncated);
  bool Stop(Ending ending, uint64_t offset, std::string message);

  std::FILE* file_;
  const uint8_t* data_;
  const uint64_t size_;
  uint64_t position_ = 0;
  HeaderRecord header_;
  std::vector<uint8_t> payload_;
  bool end_seen_ = false;
  bool checksums_required_ = false;  // format 1.1 on: every record ends in its checksum
  Ending ending_ = Ending::kNotYet;
  uint64_t ending_offset_ = 0;
  std::string ending_message_;
  uint64_t records_read_ = 0;
};

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_CAPTURE_READER_H
