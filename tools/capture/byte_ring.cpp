/*
 * Holds the consumer's side of the ring and its closing. The consumer calls Front until it returns
 * true, then Read as often as needed, then Pop, which frees the record.
 */
#include "tools/capture/byte_ring.h"

#include <algorithm>
#include <cstring>

namespace kavro::capture {

ByteRing::ByteRing(size_t capacity)
    : capacity_(capacity),
      mask_(capacity - 1),
      // Value-initialised: zero-filled, every page written.
      words_(new uint64_t[capacity / 8]()),
      bytes_(reinterpret_cast<uint8_t*>(words_.get())) {}

bool ByteRing::Front(uint8_t* kind, uint32_t* length) const {
  // Acquire pairs with the release in Commit, so a nonzero header means the payload is visible
  // too.
  const uint64_t header = __atomic_load_n(HeaderWord(consumed()), __ATOMIC_ACQUIRE);
  if (header == 0) return false;
  *kind = static_cast<uint8_t>(header >> 32);
  *length = static_cast<uint32_t>(header);
  return true;
}

void ByteRing::Read(size_t offset, void* out, size_t size) const {
  CopyOut(consumed() + 8 + offset, out, size);
}

// Needs a preceding successful Front, whose acquire makes the relaxed load enough here. A 13-byte
// payload frees 24 bytes: 8 + 13, rounded up.
void ByteRing::Pop() {
  const uint64_t tail = consumed();
  const uint32_t length =
      static_cast<uint32_t>(__atomic_load_n(HeaderWord(tail), __ATOMIC_RELAXED));
  const uint64_t need = Footprint(length);
  Zero(tail, need);
  // Release: producers see the zeroed bytes before they can reserve them.
  tail_.store(tail + need, std::memory_order_release);
}

uint64_t ByteRing::Close() {
  return head_.fetch_or(kClosedBit, std::memory_order_acq_rel) & ~kClosedBit;
}

void ByteRing::CopyOut(uint64_t at, void* out, size_t size) const {
  if (size == 0) return;
  const size_t index = static_cast<size_t>(at & mask_);
  // Splits at the ring's end: 20 bytes at index 4088 of 4096 copy as 8, then 12 from index 0.
  const size_t first = std::min(size, capacity_ - index);
  std::memcpy(out, bytes_ + index, first);
  std::memcpy(static_cast<uint8_t*>(out) + first, bytes_, size - first);
}

void ByteRing::Zero(uint64_t at, size_t size) {
  if (size == 0) return;
  const size_t index = static_cast<size_t>(at & mask_);
  const size_t first = std::min(size, capacity_ - index);
  std::memset(bytes_ + index, 0, first);
  std::memset(bytes_, 0, size - first);
}

}  // namespace kavro::capture
