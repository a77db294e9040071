// A small record that every caller writes (the vsync record) and that
// readers copy whole without a mutex and without allocating. One copy: a
// reader that overlaps a write retries, and one that finds a write in
// progress waits for it to end. The counter and its ordering are
// base/sequence_counter.h's.
#ifndef KAVRO_BASE_SEQUENCE_LOCK_H
#define KAVRO_BASE_SEQUENCE_LOCK_H

#include <cstdint>

#include "base/always_inline.h"
#include "base/sequence_counter.h"

namespace kavro {

class SequenceLock {
 public:
  constexpr SequenceLock() = default;
  SequenceLock(const SequenceLock&) = delete;
  SequenceLock& operator=(const SequenceLock&) = delete;

  // Runs write() as the only writer; it stores the fields with StoreGuarded
  // (and may read them with LoadGuarded). Readers that overlap it retry.
  template <typename Writer>
  KAVRO_ALWAYS_INLINE void Write(Writer&& write) {
    const uint32_t held = sequence::Claim(sequence_);
    write();
    sequence::Publish(sequence_, held);
  }

  // Runs read() until it ran without a write overlapping it; read() copies
  // the fields with LoadGuarded into the caller's locals and does nothing
  // else.
  template <typename Reader>
  KAVRO_ALWAYS_INLINE void Read(Reader&& read) const {
    for (unsigned spins = 0;; ++spins) {
      const uint32_t before = sequence::LookBefore(sequence_);
      if ((before & 1u) == 0) {
        read();
        if (sequence::LookAfter(sequence_) == before) return;
      }
      sequence::Relax(spins);
    }
  }

 private:
  uint32_t sequence_ = 0;
};

}  // namespace kavro

#endif  // KAVRO_BASE_SEQUENCE_LOCK_H
