// What the inspecting runtime's wrappers cost a per-frame slot: one group
// of the per-frame benchmarks (see comparisons.h).
#ifndef KAVRO_BENCH_INSPECTOR_WRAPPER_H
#define KAVRO_BENCH_INSPECTOR_WRAPPER_H

#include <vector>

#include "bench/comparisons.h"

namespace inspector_wrapper {

// Registers the group "Inspector wrapper": the benchmark runtime's
// getHeadPose and getVsyncData slots called bare and through the
// inspector's wrappers (timing, thread, the pose or vsync check), no
// session observer set.
void Register(double min_time_s, std::vector<comparisons::Group>* groups,
              std::vector<comparisons::Ratio>* ratios);

}  // namespace inspector_wrapper

#endif  // KAVRO_BENCH_INSPECTOR_WRAPPER_H
