// A sequence counter guarding a small record that readers copy whole.
//
// Readers never block the writer and never allocate: they copy the record
// and retry when a write overlapped the copy. Writers take turns by moving
// the counter from even to odd with one compare-and-swap (no mutex), so the
// per-frame paths cost a few stores. Every access to the guarded fields is
// an atomic builtin (relaxed), which keeps the races well defined and lets
// the thread sanitizer see them as intended; the fences give the ordering.
#ifndef KAVRO_LOADER_SEQUENCE_LOCK_H
#define KAVRO_LOADER_SEQUENCE_LOCK_H

#include <sched.h>

#include <cstdint>

namespace kavro {

// Field access for the guarded records: float and double fields go through
// the generic builtins, integers through the _n forms.
template <typename T>
inline T LoadRelaxed(const T* field) {
  T value;
  __atomic_load(field, &value, __ATOMIC_RELAXED);
  return value;
}
template <typename T>
inline void StoreRelaxed(T* field, T value) {
  __atomic_store(field, &value, __ATOMIC_RELAXED);
}

class SequenceLock {
 public:
  constexpr SequenceLock() = default;
  SequenceLock(const SequenceLock&) = delete;
  SequenceLock& operator=(const SequenceLock&) = delete;

  // Runs write() as the only writer; readers that overlap it retry.
  template <typename Writer>
  void Write(Writer&& write) {
    const uint32_t odd = BeginWrite();
    write();
    __atomic_store_n(&sequence_, odd + 1, __ATOMIC_RELEASE);
  }

  // Runs read() until it ran without a write overlapping it; read() copies
  // the fields into the caller's locals (and must do nothing else).
  template <typename Reader>
  void Read(Reader&& read) const {
    for (unsigned spins = 0;; ++spins) {
      const uint32_t before = __atomic_load_n(&sequence_, __ATOMIC_ACQUIRE);
      if ((before & 1u) == 0) {
        read();
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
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

  uint32_t BeginWrite() {
    uint32_t seen = __atomic_load_n(&sequence_, __ATOMIC_RELAXED);
    for (unsigned spins = 0;; ++spins) {
      // Acquire: this write's stores come after the previous writer's.
      if ((seen & 1u) == 0 &&
          __atomic_compare_exchange_n(&sequence_, &seen, seen + 1, true, __ATOMIC_ACQUIRE,
                                      __ATOMIC_RELAXED)) {
        break;
      }
      Relax(spins);
      seen = __atomic_load_n(&sequence_, __ATOMIC_RELAXED);
    }
    // The odd counter becomes visible before any of the fields change.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    return seen + 1;
  }

  uint32_t sequence_ = 0;
};

}  // namespace kavro

#endif  // KAVRO_LOADER_SEQUENCE_LOCK_H
