// The figures of a soak session and their verdict. A soak runs the frame
// loop, the camera and the events for a wall time instead of a frame count
// and samples the process's memory every few seconds; once the session has
// settled (after its first minute), resident memory must stay within 1 MiB
// of what it was then and the library's own heap must not grow at all.
#ifndef KAVRO_SIM_HOST_SOAK_FIGURES_H
#define KAVRO_SIM_HOST_SOAK_FIGURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace kavro::simhost {

struct MemorySample {
  double time_s = 0;    // since the frame loop started
  int64_t frames = 0;   // rendered by then
  int64_t rss_kib = 0;  // resident memory (VmRSS), and its anonymous and file-backed parts
  int64_t rss_anon_kib = 0;
  int64_t rss_file_kib = 0;
  int64_t library_heap_bytes = 0;  // the library's live blocks (see library_heap.h)
  int64_t library_heap_blocks = 0;
  int64_t process_heap_bytes = 0;  // glibc's heap in use by the whole process (mallinfo2)
};

inline constexpr double kSoakSampleSeconds = 5;
inline constexpr double kSoakSettleSeconds = 60;
inline constexpr int64_t kSoakRssGrowthLimitKib = 1024;
inline constexpr int64_t kSoakHeapGrowthLimitBytes = 0;

// When growth is measured from: the first minute, or the first half of a
// soak shorter than two minutes.
double SoakSettleSeconds(double soak_seconds);

// The samples that matter, kept as they come (no list grows with the soak):
// the first, the first at or after the settle time, the last, and the
// largest figures sampled after the settle sample.
class SoakFigures {
 public:
  SoakFigures() = default;
  explicit SoakFigures(double soak_seconds);

  // Samples in time order.
  void Add(const MemorySample& sample);

  double soak_seconds() const { return soak_seconds_; }
  double settle_seconds() const { return settle_seconds_; }
  int samples() const { return samples_; }
  // Whether a sample at or after the settle time came, and one after that.
  bool settled() const { return settled_; }
  bool measured_after_settling() const { return after_settling_ > 0; }
  const MemorySample& first() const { return first_; }
  const MemorySample& at_settling() const { return at_settling_; }
  const MemorySample& last() const { return last_; }
  int64_t rss_peak_after_settling_kib() const { return rss_peak_kib_; }
  int64_t heap_peak_after_settling_bytes() const { return heap_peak_bytes_; }

 private:
  double soak_seconds_ = 0;
  double settle_seconds_ = 0;
  int samples_ = 0;
  bool settled_ = false;
  int after_settling_ = 0;
  MemorySample first_, at_settling_, last_;
  int64_t rss_peak_kib_ = 0;
  int64_t heap_peak_bytes_ = 0;
};

struct SoakVerdict {
  // The highest figure sampled after the settle sample, less the figure at
  // it (below 0 when every later sample is lower; 0 when nothing was sampled
  // after it).
  int64_t rss_growth_kib = 0;
  int64_t heap_growth_bytes = 0;
  // Empty when the soak passed.
  std::vector<std::string> problems;
  bool passed() const { return problems.empty(); }
};

// heap_counted: the library's heap was counted, every block of it (false
// when the allocator hook could not start or its table overflowed).
SoakVerdict JudgeSoak(const SoakFigures& figures, bool heap_counted);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SOAK_FIGURES_H
