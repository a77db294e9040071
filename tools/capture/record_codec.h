// Records to and from their bytes in a capture file.
//
// The encoder appends whole framed records (0x0A, the length, the Record
// message) to a byte vector; the decoder turns one Record message (the bytes
// inside that framing) into a Record.
#ifndef KAVRO_CAPTURE_RECORD_CODEC_H
#define KAVRO_CAPTURE_RECORD_CODEC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/capture_records.h"
#include "tools/capture/slot_call.h"

namespace kavro::capture {

// The checksum field that ends every record: its tag byte and 32 bits.
inline constexpr size_t kChecksumFieldBytes = 5;

// Keeps its scratch buffers between records. One thread at a time.
class RecordEncoder {
 public:
  void Header(const HeaderRecord& header, std::vector<uint8_t>* out);
  // A slot call as its producer described it (what its pointers refer to
  // still in place): the recorder's.
  void SlotCall(const capture::SlotCall& call, std::vector<uint8_t>* out);
  // A slot call as a reader gave it back: for a capture written anew.
  void SlotCall(const SlotCallRecord& call, std::vector<uint8_t>* out);
  void Event(const EventRecord& event, std::vector<uint8_t>* out);
  // frame.encoding names how data is encoded; frame.data is not used.
  void CameraFrame(const CameraFrameRecord& frame, const uint8_t* data, size_t size,
                   std::vector<uint8_t>* out);
  void Drops(const DropsRecord& drops, std::vector<uint8_t>* out);
  void End(const EndRecord& end, std::vector<uint8_t>* out);

 private:
  // Appends 0x0A, the Record's length and the Record holding body_ in its
  // kind's field, followed in body_'s message by an optional last
  // length-delimited field whose payload is tail (not copied into body_).
  void Frame(uint32_t kind_field, std::vector<uint8_t>* out, uint32_t tail_field = 0,
             const uint8_t* tail = nullptr, size_t tail_size = 0);
  // A Value message into nested_ (bits: an integer's or a float's).
  void Value(ValueKind kind, uint64_t bits, const char* text, size_t text_size);
  // An Output message into nested_.
  void Output(uint32_t argument, bool recorded, const void* bytes, size_t size);
  // A SlotCall message's fixed fields into body_.
  void SlotCallHead(uint32_t slot, uint64_t thread, int64_t begin_ns, int64_t duration_ns);

  std::vector<uint8_t> body_;
  std::vector<uint8_t> nested_;
};

// Decodes a Record message. False with a reason for bytes that are not a
// valid record of a known kind (a record of an unknown kind is valid: kind
// kUnknown), and for a record whose checksum is not its last field or does
// not match the bytes before it; record->checksummed says whether it had
// one (the reader demands it of every record from format 1.1 on). Camera
// frames are inflated into record->camera_frame.data.
bool DecodeRecord(const uint8_t* data, size_t size, Record* record, std::string* error);

// The most a decoded message may repeat one field (arguments, outputs,
// event words, filled slots): a bound on what a hostile file makes the
// reader allocate.
inline constexpr size_t kMaxRepeated = 1024;
// The largest camera frame a record may hold.
inline constexpr uint32_t kMaxFrameBytes = 1u << 30;

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_RECORD_CODEC_H
