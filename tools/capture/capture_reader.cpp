/*
 * Reads a capture as a sequence of length-delimited records, from a file or from memory. Both
 * factories build a reader and return it only if ReadHeader accepts the first record; the caller
 * then calls Next until it returns false. ReadFraming finds one record's bytes and tells data that
 * stops early from data that is wrong, and DecodeRecord turns those bytes into a Record. The first
 * ending is kept, with its offset and message, and reading does not resume after it.
 */
#include "tools/capture/capture_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/capture/capture_fields.h"
#include "tools/capture/proto_wire.h"
#include "tools/capture/record_codec.h"

namespace kavro::capture {

CaptureReader::CaptureReader(std::FILE* file, const uint8_t* data, uint64_t size)
    : file_(file), data_(data), size_(size) {}

CaptureReader::~CaptureReader() {
  if (file_ != nullptr) std::fclose(file_);
}

std::unique_ptr<CaptureReader> CaptureReader::OpenFile(const std::string& path,
                                                       std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  // Only a regular file has a size that can bound the record lengths, which a pipe or device does
  // not.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = path + " is not a regular file";
    std::fclose(file);
    return nullptr;
  }
  // The reader owns the file from here on, so a refused header closes it through the destructor.
  std::unique_ptr<CaptureReader> reader(
      new CaptureReader(file, nullptr, static_cast<uint64_t>(info.st_size)));
  if (!reader->ReadHeader(error)) return nullptr;
  return reader;
}

// The bytes are not copied: they must stay valid and unchanged for as long as the reader is used.
std::unique_ptr<CaptureReader> CaptureReader::FromMemory(const uint8_t* data, size_t size,
                                                         std::string* error) {
  std::unique_ptr<CaptureReader> reader(new CaptureReader(nullptr, data, size));
  if (!reader->ReadHeader(error)) return nullptr;
  return reader;
}

size_t CaptureReader::ReadBytes(uint8_t* out, size_t size) {
  size_t got = 0;
  if (file_ != nullptr) {
    got = std::fread(out, 1, size, file_);
  } else {
    got = static_cast<size_t>(std::min<uint64_t>(size, size_ - position_));
    if (got != 0) std::memcpy(out, data_ + position_, got);
  }
  position_ += got;
  return got;
}

// Reads byte by byte up to the first one with a clear top bit, since the length isn't known
// beforehand: 0x96 0x01 stops after two bytes and gives 150. When it fails, truncated tells data
// that ran out from a malformed number.
bool CaptureReader::ReadVarint(uint64_t* value, bool* truncated) {
  uint8_t bytes[10];
  size_t n = 0;
  *truncated = false;
  while (n < sizeof bytes) {
    if (ReadBytes(&bytes[n], 1) != 1) {
      *truncated = true;
      return false;
    }
    if ((bytes[n++] & 0x80) == 0) {
      wire::Reader r(bytes, n);
      return r.Varint(value);
    }
  }
  return false;  // longer than any varint
}

CaptureReader::Framing CaptureReader::ReadFraming(uint64_t* offset, std::string* message) {
  *offset = position_;
  if (position_ >= size_) return Framing::kEndOfData;
  uint64_t tag = 0;
  uint64_t length = 0;
  bool truncated = false;
  if (!ReadVarint(&tag, &truncated)) {
    *message = truncated ? "the file ends inside a record's tag" : "a record's tag is malformed";
    return truncated ? Framing::kCut : Framing::kCorrupt;
  }
  // Field 1 with the length-delimited wire type 2 makes the tag 1 << 3 | 2 = 10; any other value
  // is corrupt.
  if (tag != (uint64_t{fields::kCaptureRecord} << 3 | wire::kLengthDelimited)) {
    *message = "bytes that are not a record (tag " + std::to_string(tag) + ")";
    return Framing::kCorrupt;
  }
  if (!ReadVarint(&length, &truncated)) {
    *message =
        truncated ? "the file ends inside a record's length" : "a record's length is malformed";
    return truncated ? Framing::kCut : Framing::kCorrupt;
  }
  // Checked before the buffer is resized, so a damaged length can't cause a huge allocation, and
  // before the comparison with the remaining bytes, so an impossible length counts as corrupt, not
  // cut.
  if (length > kMaxRecordBytes) {
    *message = "a record claims " + std::to_string(length) + " bytes, more than any record holds";
    return Framing::kCorrupt;
  }
  // With 60 bytes left, a length of 60 passes and 61 is cut.
  if (length > size_ - position_) {
    *message = "the last record is incomplete: it needs " + std::to_string(length) +
               " bytes, the file holds " + std::to_string(size_ - position_) + " more";
    return Framing::kCut;
  }
  payload_.resize(static_cast<size_t>(length));
  // Reached when the file yields fewer bytes than its size at opening promised, for instance after
  // it shrank or on a read error.
  if (ReadBytes(payload_.data(), payload_.size()) != payload_.size()) {
    *message = "the file ends inside a record";
    return Framing::kCut;
  }
  return Framing::kRecord;
}

bool CaptureReader::ReadHeader(std::string* error) {
  if (size_ == 0) {
    *error = "the file is empty: not a capture";
    return false;
  }
  uint64_t offset = 0;
  std::string message;
  Record record;
  const Framing framing = ReadFraming(&offset, &message);
  const bool decoded = framing == Framing::kRecord &&
                       DecodeRecord(payload_.data(), payload_.size(), &record, &message);
  // The message text alone separates a damaged header from a file of another kind, so
  // DecodeRecord's checksum messages must keep the word "checksum".
  if (framing == Framing::kRecord && !decoded && message.find("checksum") != std::string::npos) {
    *error = "corrupt at byte 0: " + message;
    return false;
  }
  if (!decoded || record.kind != RecordKind::kHeader) {
    *error = framing == Framing::kCut ? "the file ends inside its first record: " + message
                                      : std::string("not a capture: no header record first");
    return false;
  }
  header_ = std::move(record.header);
  if (header_.magic != kMagic || header_.format_major == 0) {
    *error = "not a capture: the header is not a capture header";
    return false;
  }
  // The header's minor version decides for the whole capture: from kChecksummedMinor on, this
  // record and every later one must carry a checksum.
  checksums_required_ = header_.format_minor >= kChecksummedMinor;
  if (checksums_required_ && !record.checksummed) {
    *error = "corrupt at byte 0: the header record of a capture of format 1." +
             std::to_string(header_.format_minor) + " holds no checksum";
    return false;
  }
  // Only a higher major version is refused; a higher minor one is still read.
  if (header_.format_major > kFormatMajor) {
    *error = "capture format " + std::to_string(header_.format_major) + "." +
             std::to_string(header_.format_minor) + " is newer than this reader's (" +
             std::to_string(kFormatMajor) + "." + std::to_string(kFormatMinor) +
             "): read it with a newer kavro-xr-capture";
    return false;
  }
  // The header counts as the first record, though Next never returns it.
  records_read_ = 1;
  return true;
}

// Returns false so that Next can record the ending and return in one statement.
bool CaptureReader::Stop(Ending ending, uint64_t offset, std::string message) {
  ending_ = ending;
  ending_offset_ = offset;
  ending_message_ = std::move(message);
  return false;
}

bool CaptureReader::Next(Record* record) {
  if (ending_ != Ending::kNotYet) return false;
  uint64_t offset = 0;
  std::string message;
  switch (ReadFraming(&offset, &message)) {
    case Framing::kEndOfData:
      // Running out of data between records is clean only after an end record; otherwise the
      // writer stopped early and the capture counts as cut.
      if (end_seen_) return Stop(Ending::kClean, offset, "");
      return Stop(Ending::kCut, offset, "the file ends without an end record");
    case Framing::kCut:
      return Stop(Ending::kCut, offset, message);
    case Framing::kCorrupt:
      return Stop(Ending::kCorrupt, offset, message);
    case Framing::kRecord:
      break;
  }
  // Tested only once a whole record has been framed: a fragment after the end record has already
  // been reported by ReadFraming, as cut or corrupt.
  if (end_seen_) return Stop(Ending::kCorrupt, offset, "data after the end record");
  if (!DecodeRecord(payload_.data(), payload_.size(), record, &message)) {
    return Stop(Ending::kCorrupt, offset, message);
  }
  if (checksums_required_ && !record->checksummed) {
    return Stop(Ending::kCorrupt, offset, "a record without its checksum");
  }
  if (record->kind == RecordKind::kHeader) {
    return Stop(Ending::kCorrupt, offset, "a second header record");
  }
  record->offset = offset;
  // Counts the framing as well: a 300-byte payload gives 303, with one byte of tag and two of
  // length.
  record->length = position_ - offset;
  end_seen_ = record->kind == RecordKind::kEnd;
  ++records_read_;
  return true;
}

}  // namespace kavro::capture
