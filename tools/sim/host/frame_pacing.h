// When the frame loop wakes for its next frame: just after the next vsync
// the runtime will report, on the runtime's own stamps, but never later
// than two display periods (at most 50 ms) after the frame ended, whatever
// a stamp says; and on a grid of the configured rate when there is no stamp
// or the stamp's next vsync lay before the frame began (a stamp in other
// units or of another clock, far in the past). A stamp on another clock or in other units (a
// wall-clock stamp lies decades ahead of the boot clock) would otherwise stall the session for
// good.
#ifndef KAVRO_SIM_HOST_FRAME_PACING_H
#define KAVRO_SIM_HOST_FRAME_PACING_H

#include <cstdint>

namespace kavro::simhost {

// The frame loop never sleeps longer than this past a frame.
inline constexpr int64_t kLongestFrameWaitNs = 50000000;
// The periods a display may have (500 Hz to 10 Hz); the frame's vsync
// period outside them is not taken.
inline constexpr double kShortestPeriodNs = 2e6;
inline constexpr double kLongestPeriodNs = 1e8;
// It wakes this long after the vsync it waits for, so that the runtime
// already reports it.
inline constexpr int64_t kVsyncMarginNs = 500000;

class FramePacer {
 public:
  // configured_period_ns: the display period of the session's --hz, for
  // frames without vsync timing and for a period the runtime does not give.
  explicit FramePacer(double configured_period_ns) : configured_period_ns_(configured_period_ns) {}

  // The boot-clock time to wake at after a frame that ended at
  // frame_end_ns. vsync_stamp_ns and vsync_period_ns are what the frame
  // read (0 or less: unknown); frame_start_ns is when it began.
  int64_t WakeAt(int64_t frame_start_ns, int64_t frame_end_ns, int64_t vsync_stamp_ns,
                 double vsync_period_ns);

  // The longest wait past a frame for a display period: two periods, at
  // most kLongestFrameWaitNs.
  static int64_t LongestWaitNs(double period_ns);

 private:
  double configured_period_ns_;
  double last_target_ns_ = 0;
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_FRAME_PACING_H
