// Sequence counters guarding small records that readers copy whole, without
// a mutex and without allocating:
//
//  - SequenceLock keeps one copy. A reader that overlaps a write retries,
//    and one that finds a write in progress waits for it to end. For records
//    whose every caller writes (the vsync record).
//  - PublishedRecord keeps two copies, so a reader never waits for a writer,
//    not even one descheduled in the middle of an update. For records that
//    other threads read (the render poses).
//
// Writers take turns by moving a counter from even to odd with one
// compare-and-swap.
//
// Every access to a guarded field is an atomic builtin, which keeps the races
// well defined and visible to the thread sanitizer. The ordering comes from
// the fields themselves, not from fences (which the sanitizer cannot follow):
// a writer stores each field with release, so a reader that sees any field of
// a write also sees the counter stored before it; a reader loads each field
// with acquire, so its second look at the counter cannot move ahead of the
// copy. On 64-bit ARM these are plain load-acquire and store-release
// instructions; on x86 ordinary moves.
#ifndef KAVRO_LOADER_SEQUENCE_LOCK_H
#define KAVRO_LOADER_SEQUENCE_LOCK_H

#include <sched.h>

#include <cstdint>

// The per-frame paths rely on these folding into their callers.
#define KAVRO_ALWAYS_INLINE inline __attribute__((always_inline))

namespace kavro {

// Field access inside SequenceLock::Write and SequenceLock::Read. Float and
// double fields go through the generic builtins.
template <typename T>
KAVRO_ALWAYS_INLINE void StoreGuarded(T* field, T value) {
  __atomic_store(field, &value, __ATOMIC_RELEASE);
}
template <typename T>
KAVRO_ALWAYS_INLINE T LoadGuarded(const T* field) {
  T value;
  __atomic_load(field, &value, __ATOMIC_ACQUIRE);
  return value;
}

class SequenceLock {
 public:
  constexpr SequenceLock() = default;
  SequenceLock(const SequenceLock&) = delete;
  SequenceLock& operator=(const SequenceLock&) = delete;

  // Runs write() as the only writer; it stores the fields with StoreGuarded
  // (and may read them with LoadGuarded). Readers that overlap it retry.
  template <typename Writer>
  KAVRO_ALWAYS_INLINE void Write(Writer&& write) {
    const uint32_t odd = BeginWrite();
    write();
    __atomic_store_n(&sequence_, odd + 1, __ATOMIC_RELEASE);
  }

  // Runs read() until it ran without a write overlapping it; read() copies
  // the fields with LoadGuarded into the caller's locals and does nothing
  // else.
  template <typename Reader>
  KAVRO_ALWAYS_INLINE void Read(Reader&& read) const {
    for (unsigned spins = 0;; ++spins) {
      const uint32_t before = __atomic_load_n(&sequence_, __ATOMIC_ACQUIRE);
      if ((before & 1u) == 0) {
        read();
        if (__atomic_load_n(&sequence_, __ATOMIC_RELAXED) == before) return;
      }
      Relax(spins);
    }
  }

 private:
  // A writer holds the counter for a handful of stores; a waiter that keeps
  // finding it odd lets the scheduler run the (possibly preempted) writer.
  static void Relax(unsigned spins) {
    if (spins >= 64) sched_yield();
  }

  KAVRO_ALWAYS_INLINE uint32_t BeginWrite() {
    uint32_t seen = __atomic_load_n(&sequence_, __ATOMIC_RELAXED);
    for (unsigned spins = 0;; ++spins) {
      // Acquire: this write's stores come after the previous writer's.
      if ((seen & 1u) == 0 && __atomic_compare_exchange_n(&sequence_, &seen, seen + 1, true,
                                                          __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        return seen + 1;
      }
      Relax(spins);
      seen = __atomic_load_n(&sequence_, __ATOMIC_RELAXED);
    }
  }

  uint32_t sequence_ = 0;
};

// A record of Words 64-bit words that readers copy without ever waiting for
// a writer, even one that stopped (was descheduled) in the middle of an
// update.
//
// There are two copies. An update is written into the copy readers are not
// using and then published by one store of the counter, which points readers
// at it; a reader picks its copy by the counter and retries only when an
// update was published while it copied (which takes a writer that is making
// progress). Readers never block the writer and never allocate.
//
// The counter's bit 0 is held by the writer at work: writers take turns by
// moving it from even to odd with one compare-and-swap (no mutex), and the
// publishing store clears it. The rest of the counter numbers the published
// updates; the copy of update n is copies_[n & 1]. Update n + 1 goes into
// the other copy, and update n + 2, the next to touch copies_[n & 1], is only
// claimed after n + 1 was published: a reader of copies_[n & 1] that sees a
// word of it sees that publication too (the words are stored with release
// after it) and retries. The count wraps after 2^31 updates; a reader would
// have to stall for exactly that many to be fooled.
template <int Words>
class PublishedRecord {
 public:
  constexpr PublishedRecord() = default;
  PublishedRecord(const PublishedRecord&) = delete;
  PublishedRecord& operator=(const PublishedRecord&) = delete;

  // Runs fill(words) as the only writer; fill stores each word of the
  // update with StoreGuarded (and may do other work that needs the writers
  // to take turns). The update is then published.
  template <typename Filler>
  KAVRO_ALWAYS_INLINE void Update(Filler&& fill) {
    const uint32_t held = Claim();
    fill(copies_[((held >> 1) + 1) & 1].words);
    __atomic_store_n(&sequence_, held + 1, __ATOMIC_RELEASE);
  }

  // Copies the latest published update into words.
  KAVRO_ALWAYS_INLINE void Read(uint64_t (&words)[Words]) const {
    for (;;) {
      const uint32_t before = __atomic_load_n(&sequence_, __ATOMIC_ACQUIRE);
      const uint64_t* copy = copies_[(before >> 1) & 1].words;
#pragma GCC unroll 16
      for (int i = 0; i < Words; ++i) words[i] = LoadGuarded(&copy[i]);
      if ((__atomic_load_n(&sequence_, __ATOMIC_RELAXED) >> 1) == (before >> 1)) return;
    }
  }

 private:
  // Waits only for another writer: a writer holds the claim for a handful of
  // stores; one that keeps finding it held lets the scheduler run the
  // holder.
  KAVRO_ALWAYS_INLINE uint32_t Claim() {
    uint32_t seen = __atomic_load_n(&sequence_, __ATOMIC_RELAXED);
    for (unsigned spins = 0;; ++spins) {
      // Acquire: this update's stores come after the previous writer's.
      if ((seen & 1u) == 0 && __atomic_compare_exchange_n(&sequence_, &seen, seen + 1, true,
                                                          __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        return seen + 1;
      }
      if (spins >= 64) sched_yield();
      seen = __atomic_load_n(&sequence_, __ATOMIC_RELAXED);
    }
  }

  // Apart, so that a writer filling one copy leaves the lines of the
  // counter and of the other copy alone until it publishes.
  alignas(64) uint32_t sequence_ = 0;
  struct alignas(64) Copy {
    uint64_t words[Words];
  };
  Copy copies_[2] = {};
};

}  // namespace kavro

#endif  // KAVRO_LOADER_SEQUENCE_LOCK_H
