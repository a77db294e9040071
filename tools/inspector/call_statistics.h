// How long the calls of one slot (or one handler) took, in fixed storage:
// a log-scale histogram of the durations, eight buckets an octave, from
// which the median and the 99th percentile are read within 7% and which
// the report gives whole; the exact maximum; and whether the calls came
// from one thread or several.
//
// Add is called on the caller's path from any thread: relaxed atomic
// updates only, no lock, no allocation. Summarise may run at any time; it
// sees the calls added before it, perhaps a few more.
#ifndef KAVRO_INSPECTOR_CALL_STATISTICS_H
#define KAVRO_INSPECTOR_CALL_STATISTICS_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "tools/foundation/report_writing.h"

namespace kavro::inspector {

class CallStatistics {
 public:
  // Durations 0 to 7 ns have a bucket each; above, eight buckets an octave
  // up to 2^42 ns (73 minutes), where the last bucket takes everything.
  static constexpr int kSubBuckets = 8;
  static constexpr int kOctaves = 40;
  static constexpr int kBuckets = kSubBuckets + kOctaves * kSubBuckets;

  void Add(int64_t duration_ns, uint64_t thread);

  // As a report's timing line gives it; threads: 0 without calls, 1 on
  // one thread, 2 on several. With a histogram, also the buckets that hold
  // calls, shortest first, read with the figures from one reading of the
  // counts (so their counts add up to the calls).
  using Summary = tools::TimingFigures;
  Summary Summarise(std::vector<tools::HistogramBucket>* histogram = nullptr) const;

  // The bucket of a duration; a bucket's range, from its low bound up to
  // but not including its high bound (the last bucket also holds every
  // longer duration); and the middle of that range.
  static int BucketOf(int64_t duration_ns);
  static int64_t BucketLow(int bucket);
  static int64_t BucketHigh(int bucket) { return BucketLow(bucket + 1); }
  static int64_t BucketMiddle(int bucket);

 private:
  int64_t Percentile(const uint64_t* counts, uint64_t calls, double fraction, int64_t max) const;

  std::atomic<uint64_t> buckets_[kBuckets] = {};
  std::atomic<int64_t> max_ns_{0};
  std::atomic<uint64_t> first_thread_{0};
  std::atomic<bool> several_threads_{false};
};

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_CALL_STATISTICS_H
