// The Protocol Buffers wire format, as far as the capture file uses it: a
// small encoder that appends fields to a byte vector and a bounds-checked
// decoder over a byte range. No protobuf library is needed on either side.
//
// Wire types used: 0 varint, 1 fixed 64-bit, 2 length-delimited, 5 fixed
// 32-bit (little-endian). Groups (3, 4) are refused by the decoder.
#ifndef KAVRO_CAPTURE_PROTO_WIRE_H
#define KAVRO_CAPTURE_PROTO_WIRE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro::capture::wire {

enum WireType : uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

inline size_t VarintSize(uint64_t value) {
  size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}
inline uint64_t ZigZag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
inline int64_t UnZigZag(uint64_t value) {
  return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// Appends fields to a byte vector. Scalars at zero are left out (as proto3
// does) except through the *Always forms, which oneof members need.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(*out) {}

  void Varint(uint64_t value);
  void Tag(uint32_t field, WireType type) { Varint(uint64_t{field} << 3 | type); }

  void Uint(uint32_t field, uint64_t value) {
    if (value != 0) UintAlways(field, value);
  }
  void UintAlways(uint32_t field, uint64_t value) {
    Tag(field, kVarint);
    Varint(value);
  }
  void Int(uint32_t field, int64_t value) { Uint(field, static_cast<uint64_t>(value)); }
  void Sint(uint32_t field, int64_t value) { Uint(field, ZigZag(value)); }
  void SintAlways(uint32_t field, int64_t value) { UintAlways(field, ZigZag(value)); }
  void Bool(uint32_t field, bool value) { Uint(field, value ? 1 : 0); }
  void Fixed64(uint32_t field, uint64_t value) {
    if (value != 0) Fixed64Always(field, value);
  }
  void Fixed64Always(uint32_t field, uint64_t value);
  void Fixed32Always(uint32_t field, uint32_t value);
  // A length-delimited field: bytes, a string, or an encoded message.
  void Bytes(uint32_t field, const void* data, size_t size);
  void BytesIfAny(uint32_t field, const void* data, size_t size) {
    if (size != 0) Bytes(field, data, size);
  }
  // Raw bytes, no tag: the payload of a length-delimited field already
  // opened with Tag and Varint(length).
  void Raw(const void* data, size_t size);
  // A packed repeated field of varints or of fixed 64-bit words.
  void PackedUint(uint32_t field, const uint32_t* values, size_t count);
  void PackedFixed64(uint32_t field, const uint64_t* values, size_t count);

  size_t size() const { return out_.size(); }

 private:
  template <typename T>
  void LittleEndian(T value);

  std::vector<uint8_t>& out_;
};

// Reads fields from [data, data + size). Every read checks the bounds; after
// the first failure ok() is false and every later read fails too.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

  bool done() const { return at_ == end_; }
  bool ok() const { return ok_; }
  size_t remaining() const { return static_cast<size_t>(end_ - at_); }

  // The next field's number and wire type; false at the end or on a bad tag
  // (field 0, groups, unknown wire types).
  bool NextField(uint32_t* field, WireType* type);
  // A varint in its shortest form, of at most 64 bits: an overlong one (a
  // last byte of 0 after the first), one of more than ten bytes or more than
  // 64 bits, or one cut by the end fails.
  bool Varint(uint64_t* value);
  bool Fixed64(uint64_t* value);
  bool Fixed32(uint32_t* value);
  // A length-delimited payload, pointing into the input.
  bool Bytes(const uint8_t** data, size_t* size);
  // Skips one value of the given wire type (an unknown field).
  bool Skip(WireType type);

  bool Fail() {
    ok_ = false;
    at_ = end_;
    return false;
  }

 private:
  template <typename T>
  bool LittleEndian(T* value);

  const uint8_t* at_;
  const uint8_t* end_;
  bool ok_ = true;
};

}  // namespace kavro::capture::wire

#endif  // KAVRO_CAPTURE_PROTO_WIRE_H
