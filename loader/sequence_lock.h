// A sequence counter guarding a small record that readers copy whole.
//
// Readers never block the writer and never allocate: they copy the record
// and retry when a write overlapped the copy. Writers take turns by moving
// the counter from even to odd with one compare-and-swap (no mutex), so the
// per-frame paths cost a few stores.
//
// Every access to a guarded field is an atomic builtin, which keeps the races
// well defined and visible to the thread sanitizer. The ordering comes from
// the fields themselves, not from fences (which the sanitizer cannot follow):
// a writer stores each field with release, so a reader that sees any field of
// a write also sees the odd counter stored before it; a reader loads each
// field with acquire, so its second look at the counter cannot move ahead of
// the copy. On 64-bit ARM these are plain load-acquire and store-release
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

}  // namespace kavro

#endif  // KAVRO_LOADER_SEQUENCE_LOCK_H
