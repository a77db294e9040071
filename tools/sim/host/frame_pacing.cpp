#include "tools/sim/host/frame_pacing.h"

#include <algorithm>
#include <cmath>

namespace kavro::simhost {

int64_t FramePacer::LongestWaitNs(double period_ns) {
  const double twice = 2.0 * period_ns;
  if (!(twice > 0) || twice >= static_cast<double>(kLongestFrameWaitNs)) return kLongestFrameWaitNs;
  return static_cast<int64_t>(twice);
}

void FramePacer::Measure(int64_t stamp_ns, int64_t frame_start_ns) {
  // A frame that began some time after a stamp and still read it saw no
  // vsync come in between: the period is longer than that.
  const int64_t held = frame_start_ns - stamp_ns;
  if (stamp_ns == last_stamp_ns_) {  // the same vsync: no step
    held_ns_ = std::max(held_ns_, held);
    return;
  }
  const int64_t previous = last_stamp_ns_;
  const int64_t previous_held = held_ns_;
  last_stamp_ns_ = stamp_ns;
  held_ns_ = held;
  // After a stamp that went back (one ahead of the clock before it), the
  // steps start again from this one.
  if (previous <= 0 || stamp_ns < previous) return;
  const double step = static_cast<double>(stamp_ns - previous);
  // Steps no display has: a pause, a glitch.
  if (step < kShortestPeriodNs || step > kLongestPeriodNs) return;
  if (candidate_ns_ == 0 || step < candidate_ns_ * (1.0 - kStepTolerance)) {
    candidate_ns_ = step;
    confirmations_ = 0;
    confirmed_frames_ = 0;
  } else if (std::fabs(step - candidate_ns_) <= kStepTolerance * candidate_ns_ &&
             static_cast<double>(previous_held) > 0.5 * candidate_ns_ &&
             confirmations_ < kConfirmingSteps) {
    // The previous stamp held for more than half the step: the step is no
    // multiple of a shorter period.
    ++confirmations_;
  }
}

int64_t FramePacer::WakeAt(int64_t frame_start_ns, int64_t frame_end_ns, int64_t vsync_stamp_ns,
                           double vsync_period_ns) {
  // A stamp more than the longest display period before the frame began is
  // no boot-clock stamp of the latest vsync (milliseconds, another clock):
  // the frames then keep the configured rate.
  const bool vsync_known =
      vsync_stamp_ns > 0 &&
      static_cast<double>(vsync_stamp_ns) + kLongestPeriodNs >= static_cast<double>(frame_start_ns);
  if (vsync_known) Measure(vsync_stamp_ns, frame_start_ns);
  const bool confirmed = confirmations_ >= kConfirmingSteps;
  // The first guess before any step: the library's period when a display
  // has it (not one from stamps in other units), else the configured one.
  const double first_guess =
      vsync_period_ns >= kShortestPeriodNs && vsync_period_ns <= kLongestPeriodNs
          ? vsync_period_ns
          : configured_period_ns_;
  const double guess = candidate_ns_ > 0 ? candidate_ns_ : first_guess;
  const double period = vsync_known ? guess : configured_period_ns_;
  // The bound's period: an unconfirmed step may be several periods (stamps
  // ahead of the clock are read at the bound, never more often).
  const double bound_period = !vsync_known ? configured_period_ns_
                              : confirmed  ? guess
                                           : std::min(guess, first_guess);
  // Less than a period while measuring, so that no vsync goes by unseen.
  const double wait = vsync_known && !confirmed ? kMeasuringWake * period : period;
  // Without vsync timing, on a grid of the configured rate.
  double target =
      vsync_known
          ? static_cast<double>(vsync_stamp_ns) + wait
          : (last_target_ns_ > 0 ? last_target_ns_ : static_cast<double>(frame_start_ns)) + wait;
  if (target <= last_target_ns_) target = last_target_ns_ + wait;
  // A target the frame overran (a slow frame, a stale stamp) wakes at once:
  // frames back to back read the stamps at no fixed phase.
  const double end = static_cast<double>(frame_end_ns);
  last_target_ns_ = target;
  const double latest = end + static_cast<double>(LongestWaitNs(bound_period));
  const double wake = target + (vsync_known ? static_cast<double>(kVsyncMarginNs) : 0.0);
  if (!(wake < latest)) {
    // A stamp ahead of the boot clock: the grid restarts from the bound, so
    // that the next frames keep the display's pace.
    last_target_ns_ = latest;
    return static_cast<int64_t>(latest);
  }
  if (!(vsync_known && confirmed)) return static_cast<int64_t>(wake);
  const double offset = kWakeOffsets[confirmed_frames_++ % kWakeCycle] * period;
  return static_cast<int64_t>(std::min(wake + offset, latest));
}

}  // namespace kavro::simhost
