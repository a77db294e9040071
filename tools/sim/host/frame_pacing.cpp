#include "tools/sim/host/frame_pacing.h"

#include <algorithm>
#include <cmath>

namespace kavro::simhost {

int64_t FramePacer::LongestWaitNs(double period_ns) {
  const double twice = 2.0 * period_ns;
  if (!(twice > 0) || twice >= static_cast<double>(kLongestFrameWaitNs)) return kLongestFrameWaitNs;
  return static_cast<int64_t>(twice);
}

int64_t FramePacer::WakeAt(int64_t frame_start_ns, int64_t frame_end_ns, int64_t vsync_stamp_ns,
                           double vsync_period_ns) {
  // A period no display has (the library's estimate from stamps in other
  // units) gives way to the configured one.
  const double period = vsync_period_ns >= kShortestPeriodNs && vsync_period_ns <= kLongestPeriodNs
                            ? vsync_period_ns
                            : configured_period_ns_;
  // A stamp whose next vsync lay before the frame began is no boot-clock
  // stamp of the latest vsync (milliseconds, another clock): the frames then
  // keep the configured rate.
  const bool vsync_known = vsync_stamp_ns > 0 && static_cast<double>(vsync_stamp_ns) + period >=
                                                     static_cast<double>(frame_start_ns);
  // Without vsync timing, on a grid of the configured rate.
  double target =
      vsync_known
          ? static_cast<double>(vsync_stamp_ns) + period
          : (last_target_ns_ > 0 ? last_target_ns_ : static_cast<double>(frame_start_ns)) + period;
  if (target <= last_target_ns_) target = last_target_ns_ + period;
  last_target_ns_ = target;
  const double latest =
      static_cast<double>(frame_end_ns) + static_cast<double>(LongestWaitNs(period));
  const double wake = target + (vsync_known ? static_cast<double>(kVsyncMarginNs) : 0.0);
  if (!(wake < latest)) {
    // A stamp ahead of the boot clock: the grid restarts from the bound, so
    // that the next frames keep the display's pace.
    last_target_ns_ = latest;
    return static_cast<int64_t>(latest);
  }
  return static_cast<int64_t>(wake);
}

}  // namespace kavro::simhost
