// When the frame loop wakes for its next frame: just after the next vsync
// the runtime will report, on the runtime's own stamps, but never later
// than two display periods (at most 50 ms) after the frame ended, whatever
// a stamp says; and on a grid of the configured rate when there is no stamp
// or the stamp lay more than the longest display period before the frame
// began (a stamp in other units or of another clock, far in the past). A
// stamp on another clock or in other units (a wall-clock stamp lies decades
// ahead of the boot clock) would otherwise stall the session for good.
//
// The display's period is the pacer's own measurement, not the library's
// estimate: a loop that waits a whole estimated period after each vsync
// sees only every second vsync when the estimate is two periods (the
// library starts at 60 Hz), and its estimate then stays two periods. So
// until a period is confirmed the loop wakes kMeasuringWake of the shortest
// step seen (or of the first guess) after the latest stamp: a step that is k > 1
// periods then shows a shorter one. A step is one period when a frame that
// began more than half the step after the stamp before it still read that
// stamp (no vsync came in between, so no shorter period fits); kConfirmingSteps
// such steps confirm the period. From then on it wakes one period after
// each stamp, and a step shorter than the period starts the measurement
// again.
//
// Once the period is confirmed, some frames wake later within the period
// (kWakeOffsets, fractions of the period over a fixed cycle of frames): a
// plug-in that predicts its display time from the time of its call rather
// than from the vsync then lies off the grid of whole periods in those
// frames, and a stamp stays the latest for a good part of a period.
#ifndef KAVRO_SIM_HOST_FRAME_PACING_H
#define KAVRO_SIM_HOST_FRAME_PACING_H

#include <cstddef>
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
// A step within this fraction of the period is one of it; a step shorter
// by more is a shorter period.
inline constexpr double kStepTolerance = 0.05;
// Steps of the same length, each after the stamp before held for more than
// half of it, that
// confirm the period.
inline constexpr int kConfirmingSteps = 3;
// While measuring, the loop wakes this share of the step after the stamp:
// more than half, so that a stamp read again has held for more than half
// the step (whoever judges it, with a margin for a late wake), and less
// than one, so that a step of k > 1 periods shows a shorter one.
inline constexpr double kMeasuringWake = 0.6;
// Where in the period the frames of a cycle wake, once it is confirmed, as
// fractions of the period after the next vsync (plus the margin).
inline constexpr double kWakeOffsets[] = {0.0, 0.0, 0.0, 0.25, 0.0, 0.5, 0.0, 0.75};
inline constexpr size_t kWakeCycle = sizeof(kWakeOffsets) / sizeof(kWakeOffsets[0]);

class FramePacer {
 public:
  // configured_period_ns: the display period of the session's --hz, for
  // frames without vsync timing and the first guess when the runtime gives
  // no period.
  explicit FramePacer(double configured_period_ns) : configured_period_ns_(configured_period_ns) {}

  // The boot-clock time to wake at after a frame that ended at
  // frame_end_ns. vsync_stamp_ns and vsync_period_ns are what the frame
  // read (0 or less: unknown; the period is only the first guess);
  // frame_start_ns is when it began.
  int64_t WakeAt(int64_t frame_start_ns, int64_t frame_end_ns, int64_t vsync_stamp_ns,
                 double vsync_period_ns);

  // The display period the stamps' steps confirmed; 0 while none is.
  double ConfirmedPeriodNs() const {
    return confirmations_ >= kConfirmingSteps ? candidate_ns_ : 0.0;
  }

  // The longest wait past a frame for a display period: two periods, at
  // most kLongestFrameWaitNs.
  static int64_t LongestWaitNs(double period_ns);

 private:
  // Takes the step from the previous stamp to this one, read by a frame
  // that began at frame_start_ns.
  void Measure(int64_t stamp_ns, int64_t frame_start_ns);

  double configured_period_ns_;
  double last_target_ns_ = 0;
  int64_t last_stamp_ns_ = 0;
  // The longest a frame's start lay after the latest stamp it read.
  int64_t held_ns_ = 0;
  double candidate_ns_ = 0;  // the shortest step seen; 0: none yet
  int confirmations_ = 0;
  size_t confirmed_frames_ = 0;  // frames paced on the confirmed period
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_FRAME_PACING_H
