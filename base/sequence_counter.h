// The counter that the library's two lock-free records (base/sequence_lock.h,
// base/published_record.h) take turns on, and the ordering both rely on.
//
// The counter is even while no writer is at work. A writer claims it by
// moving it from even to odd with one compare-and-swap (writers take turns
// without a mutex), and its publication, one store, makes it even again.
//
// Ordering, the one reasoning for both records:
//  - The claim is an acquire read-modify-write that reads the value the
//    previous writer's publication stored with release: this writer's
//    stores come after the previous writer's, and its reads of the fields
//    see them.
//  - A writer stores each guarded field with release (StoreGuarded) after
//    its claim, so a reader whose acquire load (LoadGuarded) reads any field
//    of a write also sees the claim before it, and therefore finds the
//    counter changed when it looks again.
//  - A reader loads the counter with acquire before it copies, copies each
//    field with an acquire load and then loads the counter again: the
//    acquire loads keep that second look after the copy, so a write that
//    overlapped the copy shows as a changed counter, and the reader retries.
// The ordering comes from the fields themselves, not from fences, which the
// thread sanitizer cannot follow; every guarded access is an atomic builtin,
// which keeps the races defined and visible to it. On 64-bit ARM these are
// load-acquire and store-release instructions, on x86 ordinary moves. x86,
// and arm64 code run by qemu-user on x86, would pass the tests with plain
// accesses; arm64 hardware would not.
#ifndef KAVRO_BASE_SEQUENCE_COUNTER_H
#define KAVRO_BASE_SEQUENCE_COUNTER_H

#include <sched.h>

#include <cstdint>

#include "base/always_inline.h"
#include "base/shared_global.h"

namespace kavro {

// Field access inside a write (by the claim's holder) and inside a read.
template <typename T>
KAVRO_ALWAYS_INLINE void StoreGuarded(T* field, T value) {
  StoreShared<kRelease>(*field, value);
}
template <typename T>
KAVRO_ALWAYS_INLINE T LoadGuarded(const T* field) {
  return LoadShared<kAcquire>(*field);
}

namespace sequence {

// A writer holds the counter for a handful of stores; a thread that keeps
// finding it held lets the scheduler run the (possibly preempted) holder.
KAVRO_ALWAYS_INLINE void Relax(unsigned spins) {
  if (spins >= 64) sched_yield();
}

// Waits for the counter to be even and moves it to odd; returns the odd
// value. Waits only for another writer.
KAVRO_ALWAYS_INLINE uint32_t Claim(uint32_t& counter) {
  uint32_t seen = LoadShared<kRelaxed>(counter);
  for (unsigned spins = 0;; ++spins) {
    // Acquire: this write's stores come after the previous writer's.
    if ((seen & 1u) == 0 && CompareExchangeShared<kAcquire, kRelaxed>(counter, &seen, seen + 1)) {
      return seen + 1;
    }
    Relax(spins);
    seen = LoadShared<kRelaxed>(counter);
  }
}

// Ends the write of the claim's holder: the counter's next even value.
KAVRO_ALWAYS_INLINE void Publish(uint32_t& counter, uint32_t held) {
  StoreShared<kRelease>(counter, held + 1);
}

// A reader's two looks at the counter: before the copy (acquire), and after
// it (relaxed: the copy's acquire loads keep it after the copy).
KAVRO_ALWAYS_INLINE uint32_t LookBefore(const uint32_t& counter) {
  return LoadShared<kAcquire>(counter);
}
KAVRO_ALWAYS_INLINE uint32_t LookAfter(const uint32_t& counter) {
  return LoadShared<kRelaxed>(counter);
}

}  // namespace sequence
}  // namespace kavro

#endif  // KAVRO_BASE_SEQUENCE_COUNTER_H
