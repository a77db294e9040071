/*
 * Reduces a soak's memory samples to a few figures and turns them into a verdict. Samples go
 * through Add one at a time: the first at or after the settle time becomes the baseline, and only
 * later ones count towards the peaks. JudgeSoak then takes the peaks less the baseline, so it is
 * meant for figures whose last sample is already in.
 */
#include "tools/sim/host/soak_figures.h"

#include <algorithm>
#include <cstdio>

namespace kavro::simhost {

double SoakSettleSeconds(double soak_seconds) {
  // A 600 s soak settles at 60 s, a 90 s one at 45 s.
  return std::min(kSoakSettleSeconds, soak_seconds / 2);
}

SoakFigures::SoakFigures(double soak_seconds)
    : soak_seconds_(soak_seconds), settle_seconds_(SoakSettleSeconds(soak_seconds)) {}

void SoakFigures::Add(const MemorySample& sample) {
  if (samples_++ == 0) first_ = sample;
  last_ = sample;
  if (!settled_) {
    if (sample.time_s < settle_seconds_) return;
    settled_ = true;
    at_settling_ = sample;
    return;
  }
  const bool first_after = after_settling_++ == 0;
  // The first later sample replaces the initial 0 rather than competing with it or with the
  // baseline, so growth can come out negative: baseline 5000, then 4900 and 4950, gives -50.
  rss_peak_kib_ = first_after ? sample.rss_kib : std::max(rss_peak_kib_, sample.rss_kib);
  heap_peak_bytes_ = first_after ? sample.library_heap_bytes
                                 : std::max(heap_peak_bytes_, sample.library_heap_bytes);
}

SoakVerdict JudgeSoak(const SoakFigures& figures, bool heap_counted) {
  SoakVerdict verdict;
  char text[200];
  if (!figures.measured_after_settling()) {
    std::snprintf(text, sizeof(text), "no memory sample after the soak settled at %.0f s",
                  figures.settle_seconds());
    // A soak without a later sample fails here, with both growths left at 0, instead of passing on
    // no evidence.
    verdict.problems.push_back(text);
    return verdict;
  }
  const MemorySample& base = figures.at_settling();
  verdict.rss_growth_kib = figures.rss_peak_after_settling_kib() - base.rss_kib;
  verdict.heap_growth_bytes = figures.heap_peak_after_settling_bytes() - base.library_heap_bytes;
  if (verdict.rss_growth_kib > kSoakRssGrowthLimitKib) {
    std::snprintf(text, sizeof(text),
                  "resident memory grew by %lld KiB after %.0f s (at most %lld KiB allowed)",
                  static_cast<long long>(verdict.rss_growth_kib), base.time_s,
                  static_cast<long long>(kSoakRssGrowthLimitKib));
    verdict.problems.push_back(text);
  }
  // An incomplete count cannot show that the heap stayed level, so it is a problem by itself and
  // its growth is not judged.
  if (!heap_counted) {
    verdict.problems.push_back("the library's heap was not counted in full");
  } else if (verdict.heap_growth_bytes > kSoakHeapGrowthLimitBytes) {
    std::snprintf(text, sizeof(text), "the library's heap grew by %lld bytes after %.0f s",
                  static_cast<long long>(verdict.heap_growth_bytes), base.time_s);
    verdict.problems.push_back(text);
  }
  return verdict;
}

}  // namespace kavro::simhost
