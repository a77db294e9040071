// What the inspecting runtime's wrappers cost a per-frame slot and a camera
// frame, and what recording the session adds: one group of the per-frame
// benchmarks (see comparisons.h).
#ifndef KAVRO_BENCH_INSPECTOR_WRAPPER_H
#define KAVRO_BENCH_INSPECTOR_WRAPPER_H

#include <vector>

#include "bench/comparisons.h"

namespace inspector_wrapper {

// Registers the group "Inspector wrapper": the benchmark runtime's
// getHeadPose and getVsyncData slots called bare and through the
// inspector's wrappers (timing, thread, the pose or vsync check), no
// session observer set; the same wrappers and the camera handler's wrapper
// (a 640x480 NV21 frame) without and with the recording observer.
void Register(std::vector<comparisons::Group>* groups, std::vector<comparisons::Ratio>* ratios);

}  // namespace inspector_wrapper

#endif  // KAVRO_BENCH_INSPECTOR_WRAPPER_H
