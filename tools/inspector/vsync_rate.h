// The display's rate as the runtime's own vsync stamps tell it.
//
// The stamps are the latest vsync at each call, so the steps between
// successive increasing stamps are whole numbers of periods: one when the
// caller asks every frame, more when a vsync went by unasked (a skipped
// vsync, a slow frame). The period is the largest one of which (nearly)
// every step is a whole multiple. When the caller asked no more often than
// the stamps moved, a rate below the plausible range may be a multiple of
// the true period that the caller never sampled finely enough to see,
// unless a stamp stayed the latest for more than half that period: from
// the first call that saw it to the last one, no vsync came, so the true
// period is longer than that hold and cannot be half the measured one or
// less.
#ifndef KAVRO_INSPECTOR_VSYNC_RATE_H
#define KAVRO_INSPECTOR_VSYNC_RATE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro::inspector {

inline constexpr double kLowestVsyncRateHz = 30.0;
inline constexpr double kHighestVsyncRateHz = 240.0;
// Fewer steps than this measure no rate.
inline constexpr size_t kFewestVsyncSteps = 8;

struct VsyncRate {
  enum class Outcome {
    kTooFew,     // fewer than kFewestVsyncSteps steps
    kIrregular,  // the steps are no multiples of one period
    kMeasured,   // period_ns and rate_hz hold the measurement
    kTooSeldom,  // measured below the range, but asked too seldom to tell
  };
  Outcome outcome = Outcome::kTooFew;
  double period_ns = 0.0;
  double rate_hz = 0.0;
  size_t steps = 0;      // steps seen
  size_t steps_fit = 0;  // steps that are whole multiples of the period
  double median_call_gap_ns = 0.0;
  int64_t longest_hold_ns = 0;
};

// steps: differences between successive increasing stamps (positive);
// call_gaps: differences between the times of successive calls;
// longest_hold_ns: the longest time from the first call that answered a
// stamp to the last one that answered the same stamp (0: none known).
VsyncRate MeasureVsyncRate(std::vector<int64_t> steps, std::vector<int64_t> call_gaps,
                           int64_t longest_hold_ns = 0);

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_VSYNC_RATE_H
