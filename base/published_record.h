// A record of Words 64-bit words that readers copy without ever waiting for
// a writer, even one that stopped (was descheduled) in the middle of an
// update: the render poses, which the native XR plug-in writes and the
// managed scripts read.
//
// There are two copies. An update is written into the copy readers are not
// using and then published by one store of the counter, which points readers
// at it; a reader picks its copy by the counter and retries only when an
// update was published while it copied (which takes a writer that is making
// progress). Readers never block the writer and never allocate.
//
// The counter's bit 0 is held by the writer at work: writers take turns
// through base/sequence_counter.h's claim, and the publishing store clears
// it. The rest of the counter numbers the published updates; the copy of
// update n is copies_[n & 1]. Update n + 1 goes into the other copy, and
// update n + 2, the next to touch copies_[n & 1], is only claimed after
// n + 1 was published: a reader of copies_[n & 1] that sees a word of it
// sees that claim too (the words are stored with release after it, see
// base/sequence_counter.h) and retries. The count wraps after 2^31 updates;
// a reader would have to stall for exactly that many to be fooled.
#ifndef KAVRO_BASE_PUBLISHED_RECORD_H
#define KAVRO_BASE_PUBLISHED_RECORD_H

#include <cstdint>

#include "base/always_inline.h"
#include "base/sequence_counter.h"

namespace kavro {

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
    const uint32_t held = sequence::Claim(sequence_);
    fill(copies_[((held >> 1) + 1) & 1].words);
    sequence::Publish(sequence_, held);
  }

  // Copies the latest published update into words.
  KAVRO_ALWAYS_INLINE void Read(uint64_t (&words)[Words]) const {
    for (;;) {
      const uint32_t before = sequence::LookBefore(sequence_);
      const uint64_t* copy = copies_[(before >> 1) & 1].words;
#pragma GCC unroll 16
      for (int i = 0; i < Words; ++i) words[i] = LoadGuarded(&copy[i]);
      if ((sequence::LookAfter(sequence_) >> 1) == (before >> 1)) return;
    }
  }

 private:
  // Apart, so that a writer filling one copy leaves the lines of the
  // counter and of the other copy alone until it publishes.
  alignas(64) uint32_t sequence_ = 0;
  struct alignas(64) Copy {
    uint64_t words[Words];
  };
  Copy copies_[2] = {};
};

}  // namespace kavro

#endif  // KAVRO_BASE_PUBLISHED_RECORD_H
