#include "tools/capture/proto_wire.h"

namespace kavro::capture::wire {

void Writer::Varint(uint64_t value) {
  uint8_t bytes[10];
  size_t n = 0;
  while (value >= 0x80) {
    bytes[n++] = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  bytes[n++] = static_cast<uint8_t>(value);
  out_.insert(out_.end(), bytes, bytes + n);
}

template <typename T>
void Writer::LittleEndian(T value) {
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  Raw(bytes, sizeof bytes);
}

void Writer::Fixed64Always(uint32_t field, uint64_t value) {
  Tag(field, kFixed64);
  LittleEndian(value);
}

void Writer::Fixed32Always(uint32_t field, uint32_t value) {
  Tag(field, kFixed32);
  LittleEndian(value);
}

void Writer::Bytes(uint32_t field, const void* data, size_t size) {
  Tag(field, kLengthDelimited);
  Varint(size);
  Raw(data, size);
}

void Writer::Raw(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), bytes, bytes + size);
}

void Writer::PackedUint(uint32_t field, const uint32_t* values, size_t count) {
  if (count == 0) return;
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length += VarintSize(values[i]);
  Tag(field, kLengthDelimited);
  Varint(length);
  for (size_t i = 0; i < count; ++i) Varint(values[i]);
}

void Writer::PackedFixed64(uint32_t field, const uint64_t* values, size_t count) {
  if (count == 0) return;
  Tag(field, kLengthDelimited);
  Varint(count * 8);
  for (size_t i = 0; i < count; ++i) LittleEndian(values[i]);
}

bool Reader::NextField(uint32_t* field, WireType* type) {
  uint64_t tag = 0;
  if (!Varint(&tag)) return false;
  const uint64_t number = tag >> 3;
  const uint32_t wire = static_cast<uint32_t>(tag & 7);
  if (number == 0 || number > 0x1fffffff) return Fail();
  if (wire != kVarint && wire != kFixed64 && wire != kLengthDelimited && wire != kFixed32) {
    return Fail();
  }
  *field = static_cast<uint32_t>(number);
  *type = static_cast<WireType>(wire);
  return true;
}

bool Reader::Varint(uint64_t* value) {
  uint64_t result = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at_ == end_) return Fail();
    const uint8_t byte = *at_++;
    // The tenth byte holds the 64th bit only.
    if (shift == 63 && byte > 1) return Fail();
    result |= uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80) == 0) {
      // Overlong: a last byte of 0 after the first adds nothing. No encoder
      // writes it; a capture holding one was changed.
      if (byte == 0 && shift > 0) return Fail();
      *value = result;
      return true;
    }
  }
  return Fail();
}

template <typename T>
bool Reader::LittleEndian(T* value) {
  if (remaining() < sizeof(T)) return Fail();
  T result = 0;
  for (size_t i = 0; i < sizeof(T); ++i) result |= static_cast<T>(T{at_[i]} << (8 * i));
  at_ += sizeof(T);
  *value = result;
  return true;
}

bool Reader::Fixed64(uint64_t* value) { return LittleEndian(value); }
bool Reader::Fixed32(uint32_t* value) { return LittleEndian(value); }

bool Reader::Bytes(const uint8_t** data, size_t* size) {
  uint64_t length = 0;
  if (!Varint(&length)) return false;
  if (length > remaining()) return Fail();
  *data = at_;
  *size = static_cast<size_t>(length);
  at_ += length;
  return true;
}

bool Reader::Skip(WireType type) {
  uint64_t scratch64 = 0;
  uint32_t scratch32 = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  switch (type) {
    case kVarint:
      return Varint(&scratch64);
    case kFixed64:
      return Fixed64(&scratch64);
    case kLengthDelimited:
      return Bytes(&data, &size);
    case kFixed32:
      return Fixed32(&scratch32);
  }
  return Fail();
}

}  // namespace kavro::capture::wire
