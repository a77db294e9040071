// A queue of variable-length records in one preallocated ring of bytes, for
// many producer threads and one consumer thread.
//
// Producers never wait and never allocate: a producer reserves the bytes of
// its record by advancing the reservation counter with one compare-and-swap
// (failing when the ring lacks the room), copies its record in, and commits
// it by storing the record's header word. The consumer takes committed
// records in reservation order; a record reserved but not yet committed
// holds back the records after it until its producer commits it.
//
// Layout: each record is an 8-byte header word (payload length in the low
// 32 bits, a kind from 1 to 255 above them; zero until committed) followed
// by the payload, padded to a multiple of 8 bytes. A payload may wrap
// around the end of the ring; a header word never does. Every byte the
// consumer frees is zeroed before producers can reserve it again, so a
// header word reads zero until its record is committed.
#ifndef KAVRO_CAPTURE_BYTE_RING_H
#define KAVRO_CAPTURE_BYTE_RING_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kavro::capture {

class ByteRing {
 public:
  // capacity: a power of two of at least 4096 bytes. The ring is allocated
  // and zero-filled here, on the constructing thread, so that producers
  // never touch a fresh page.
  explicit ByteRing(size_t capacity);
  ByteRing(const ByteRing&) = delete;
  ByteRing& operator=(const ByteRing&) = delete;

  size_t capacity() const { return capacity_; }
  // The ring bytes a record of this payload length takes.
  static uint64_t Footprint(uint64_t length) { return (8 + length + 7) & ~uint64_t{7}; }

  // ---- Producers: any thread.
  enum class Reserve { kOk, kFull, kTooLarge, kClosed };
  // (Inline below: these are the recording threads' whole cost.)
  // Reserves a record of `length` payload bytes; *position identifies it.
  Reserve TryReserve(uint32_t length, uint64_t* position);
  // Copies into the reserved record's payload at offset.
  void Write(uint64_t position, size_t offset, const void* data, size_t size) {
    CopyIn(position + 8 + offset, data, size);
  }
  // Publishes the record: the consumer may take it from now on.
  void Commit(uint64_t position, uint32_t length, uint8_t kind) {
    const uint64_t header = uint64_t{kind} << 32 | length;
    __atomic_store_n(HeaderWord(position), header, __ATOMIC_RELEASE);
  }

  // ---- The consumer: one thread.
  // The oldest record, when it is committed.
  bool Front(uint8_t* kind, uint32_t* length) const;
  // Copies from the front record's payload.
  void Read(size_t offset, void* out, size_t size) const;
  // Zeroes the front record's bytes and hands them back to the producers.
  void Pop();
  // The position after the last record taken.
  uint64_t consumed() const { return tail_.load(std::memory_order_relaxed); }

  // Refuses every later reservation (kClosed) and returns the position after
  // the last record reserved: the consumer has taken everything once
  // consumed() reaches it. Any thread; idempotent.
  uint64_t Close();
  bool closed() const { return (head_.load(std::memory_order_relaxed) & kClosedBit) != 0; }

 private:
  static constexpr uint64_t kClosedBit = uint64_t{1} << 63;

  uint64_t* HeaderWord(uint64_t position) const {
    return reinterpret_cast<uint64_t*>(bytes_ + (position & mask_));
  }
  void CopyIn(uint64_t at, const void* data, size_t size) {
    const size_t index = static_cast<size_t>(at & mask_);
    if (index + size <= capacity_) {
      if (size != 0) std::memcpy(bytes_ + index, data, size);
      return;
    }
    const size_t first = capacity_ - index;
    std::memcpy(bytes_ + index, data, first);
    std::memcpy(bytes_, static_cast<const uint8_t*>(data) + first, size - first);
  }
  void CopyOut(uint64_t at, void* out, size_t size) const;
  void Zero(uint64_t at, size_t size);

  const size_t capacity_;
  const uint64_t mask_;
  std::unique_ptr<uint64_t[]> words_;
  uint8_t* const bytes_;
  // Reservations: producers advance it; the top bit closes the ring.
  alignas(64) std::atomic<uint64_t> head_{0};
  // The consumer's position: everything before it is free and zero.
  alignas(64) std::atomic<uint64_t> tail_{0};
};

inline ByteRing::Reserve ByteRing::TryReserve(uint32_t length, uint64_t* position) {
  const uint64_t need = Footprint(length);
  if (need > capacity_) return Reserve::kTooLarge;
  uint64_t head = head_.load(std::memory_order_relaxed);
  for (;;) {
    if ((head & kClosedBit) != 0) return Reserve::kClosed;
    // Acquire: the consumer zeroed everything before its tail first.
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    if (head - tail + need > capacity_) return Reserve::kFull;
    if (head_.compare_exchange_weak(head, head + need, std::memory_order_relaxed)) {
      *position = head;
      return Reserve::kOk;
    }
  }
}

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_BYTE_RING_H
