// Every check of the report, in its fixed order, judged from the findings as
// they stand: the per-answer checks from their records, the others (entry
// points, timing, the vsync rate, ...) computed here.
#ifndef KAVRO_INSPECTOR_CHECK_LIST_H
#define KAVRO_INSPECTOR_CHECK_LIST_H

#include <string>
#include <vector>

#include "tools/inspector/vsync_rate.h"

namespace kavro::inspector {

// A per-frame slot's 99th percentile may reach the failure limit, no more;
// above the warning limit the check warns. It is judged from this many
// calls on: of fewer, the 99th percentile is the maximum, which one frame
// period bounds.
inline constexpr int64_t kPerFrameP99WarningNs = 250000;
inline constexpr int64_t kPerFrameP99LimitNs = 1000000;
inline constexpr uint64_t kFewestCallsForP99 = 100;

// KAVRO_INSPECTOR_TIMING=note (or =warn) makes a per-frame slot's crossed
// failure bound a warning: the check warns and says what it would have
// failed. A call preempted on a loaded machine can take longer than a frame
// without the runtime being slow; sessions that judge a runtime's answers,
// not its speed, on a busy build machine run so.
inline constexpr char kTimingSettingVariable[] = "KAVRO_INSPECTOR_TIMING";

// A warned check is shown and counted apart; it fails a session only when
// the user asks for that.
enum class CheckStatus { kPassed, kWarned, kFailed, kNotApplicable };
const char* StatusName(CheckStatus status);

struct CheckOutcome {
  std::string name;
  CheckStatus status;
  // The figures, the first offending values (of a failure or a warning), or
  // why not applicable.
  std::string text;
  std::string note;  // empty when nothing is noted
};

// What a per-frame slot's timing figures (call count, median, 99th
// percentile and maximum in ns) say: failed above 1 ms at the 99th
// percentile (from kFewestCallsForP99 calls on) or a maximum above
// period_ns (when period_known), warned above 250 us at the 99th
// percentile, else passed. With timing_as_warning (the setting above) a
// failure becomes a warning.
struct TimingFigures {
  uint64_t calls;
  int64_t median_ns, p99_ns, max_ns;
};
CheckOutcome JudgePerFrameTiming(const std::string& name, const TimingFigures& figures,
                                 bool period_known, double period_ns, bool timing_as_warning);

// vsync.rate from a measurement of the stamps: failed outside 30 to 240 Hz
// (both included) or when the steps show no period; not applicable with too
// few steps, or too seldom asked to tell the rate.
CheckOutcome JudgeVsyncRate(const VsyncRate& rate);

// Whether KAVRO_INSPECTOR_TIMING asks for timing failures as warnings.
bool TimingFailuresAsWarnings();

// The vsync rate as the stamps so far tell it.
VsyncRate MeasuredVsyncRate();

std::vector<CheckOutcome> EvaluateChecks();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_CHECK_LIST_H
