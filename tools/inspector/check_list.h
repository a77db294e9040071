// Every check of the report, in its fixed order, judged from the findings as
// they stand: the per-answer checks from their records, the others (entry
// points, timing, the vsync rate, ...) computed here.
#ifndef KAVRO_INSPECTOR_CHECK_LIST_H
#define KAVRO_INSPECTOR_CHECK_LIST_H

#include <string>
#include <vector>

#include "tools/inspector/vsync_rate.h"

namespace kavro::inspector {

// A per-frame slot's 99th percentile may reach this, no more. It is judged
// from this many calls on: of fewer, the 99th percentile is the maximum,
// which one frame period bounds.
inline constexpr int64_t kPerFrameP99LimitNs = 1000000;
inline constexpr uint64_t kFewestCallsForP99 = 100;

// KAVRO_INSPECTOR_TIMING=note turns a crossed timing bound into a note: the
// check passes and says what it would have failed. A call preempted on a
// loaded machine can take longer than a frame without the runtime being
// slow; sessions that judge a runtime's answers, not its speed, on a busy
// build machine run so.
inline constexpr char kTimingSettingVariable[] = "KAVRO_INSPECTOR_TIMING";

enum class CheckStatus { kPassed, kFailed, kNotApplicable };
const char* StatusName(CheckStatus status);

struct CheckOutcome {
  std::string name;
  CheckStatus status;
  std::string text;  // the figures, the first offending values, or why not applicable
  std::string note;  // empty when nothing is noted
};

// The vsync rate as the stamps so far tell it.
VsyncRate MeasuredVsyncRate();

std::vector<CheckOutcome> EvaluateChecks();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_CHECK_LIST_H
