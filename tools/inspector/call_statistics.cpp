/*
 * Sorts call durations into logarithmic buckets with lock-free updates, and later estimates
 * percentiles from a copy of the counts. BucketOf and BucketLow are inverses up to rounding and
 * must change together, or the percentiles and the reported ranges no longer match what Add
 * counted.
 */
#include "tools/inspector/call_statistics.h"

#include <cmath>

namespace kavro::inspector {

int CallStatistics::BucketOf(int64_t duration_ns) {
  if (duration_ns < kSubBuckets) return duration_ns < 0 ? 0 : static_cast<int>(duration_ns);
  const uint64_t v = static_cast<uint64_t>(duration_ns);
  // For 1000 ns the octave is 9 and 1000 >> 6 is 15, so sub is 7 and the bucket is 8 + 6 * 8 + 7 =
  // 63. BucketLow(63) gives back 15 << 6 = 960, and the next bucket starts at 1024.
  const int octave = 63 - __builtin_clzll(v);  // 3 and up
  if (octave - 3 >= kOctaves) return kBuckets - 1;
  const int sub = static_cast<int>(v >> (octave - 3)) - kSubBuckets;  // 0 to 7
  return kSubBuckets + (octave - 3) * kSubBuckets + sub;
}

int64_t CallStatistics::BucketLow(int bucket) {
  if (bucket < kSubBuckets) return bucket;
  const int octave = (bucket - kSubBuckets) / kSubBuckets + 3;
  const int sub = (bucket - kSubBuckets) % kSubBuckets;
  return static_cast<int64_t>(kSubBuckets + sub) << (octave - 3);
}

int64_t CallStatistics::BucketMiddle(int bucket) {
  return BucketLow(bucket) + (BucketHigh(bucket) - BucketLow(bucket)) / 2;
}

void CallStatistics::Add(int64_t duration_ns, uint64_t thread) {
  buckets_[BucketOf(duration_ns)].fetch_add(1, std::memory_order_relaxed);
  int64_t max = max_ns_.load(std::memory_order_relaxed);
  // A failed exchange reloads max, so the loop ends as soon as another thread has stored a value
  // at least as large.
  while (duration_ns > max &&
         !max_ns_.compare_exchange_weak(max, duration_ns, std::memory_order_relaxed)) {
  }
  // The first caller's thread is kept; a call from any other marks several.
  uint64_t first = first_thread_.load(std::memory_order_relaxed);
  if (first == thread) return;
  // When another thread wins this exchange, first receives the winner's id, which the comparison
  // below then needs.
  if (first == 0 &&
      first_thread_.compare_exchange_strong(first, thread, std::memory_order_relaxed)) {
    return;
  }
  if (first != thread && !several_threads_.load(std::memory_order_relaxed)) {
    several_threads_.store(true, std::memory_order_relaxed);
  }
}

int64_t CallStatistics::Percentile(const uint64_t* counts, uint64_t calls, double fraction,
                                   int64_t max) const {
  // The smallest duration with at least that fraction of the calls at or
  // below it: the call of rank ceil(fraction * calls).
  const uint64_t rank = static_cast<uint64_t>(std::ceil(fraction * static_cast<double>(calls)));
  uint64_t seen = 0;
  for (int b = 0; b < kBuckets; ++b) {
    seen += counts[b];
    if (seen >= rank && counts[b] > 0) {
      const int64_t middle = BucketMiddle(b);
      // The middle can exceed every real duration in the bucket: a single call of 970 ns falls in
      // 960 to 1023, whose middle is 992, and the cap brings it back to 970.
      return middle < max ? middle : max;
    }
  }
  return max;
}

CallStatistics::Summary CallStatistics::Summarise(
    std::vector<tools::HistogramBucket>* histogram) const {
  uint64_t counts[kBuckets];
  Summary s;
  for (int b = 0; b < kBuckets; ++b) {
    counts[b] = buckets_[b].load(std::memory_order_relaxed);
    s.calls += counts[b];
  }
  if (histogram != nullptr) {
    histogram->clear();
    for (int b = 0; b < kBuckets; ++b) {
      if (counts[b] > 0) histogram->push_back({BucketLow(b), BucketHigh(b), counts[b]});
    }
  }
  if (s.calls == 0) return s;
  s.max_ns = max_ns_.load(std::memory_order_relaxed);
  s.median_ns = Percentile(counts, s.calls, 0.5, s.max_ns);
  s.p99_ns = Percentile(counts, s.calls, 0.99, s.max_ns);
  s.threads = several_threads_.load(std::memory_order_relaxed) ? 2 : 1;
  return s;
}

}  // namespace kavro::inspector
