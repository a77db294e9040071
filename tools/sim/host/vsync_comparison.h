// The library's vsync period estimate set against the rate measured from
// the runtime's own stamps (the inspecting runtime's figure), not against
// the --hz the simulated glasses were given: another runtime runs at its own
// rate.
//
// The library takes the gap between the last two stamps it read for the
// period, but only a gap of at most 19999999 ns; until it has seen one it
// answers its default, one sixtieth of a second. With a runtime below 50 Hz,
// or frames more than 20 ms apart (a slow slot, a slow plug-in), the
// estimate therefore stays at that default whatever the display does: the
// comparison says so instead of judging it.
#ifndef KAVRO_SIM_HOST_VSYNC_COMPARISON_H
#define KAVRO_SIM_HOST_VSYNC_COMPARISON_H

#include <string>

#include "tools/sim/host/session_record.h"

namespace kavro::simhost {

inline constexpr double kLibraryDefaultVsyncPeriodNs = 1e9 / 60.0;
inline constexpr double kLibraryLargestVsyncGapNs = 19999999.0;

struct VsyncComparison {
  enum class Outcome {
    kNoEstimate,   // the library reported no vsync timing
    kDefaultKept,  // the estimate is the library's default; `why` says why
    kCompared,     // estimate and measured rate side by side
    kNotMeasured,  // an estimate, but no rate from the stamps; `why` is the inspector's
  };
  Outcome outcome = Outcome::kNoEstimate;
  double estimate_ns = 0;
  double measured_ns = 0;  // 0 when not measured
  // The estimate's distance from the measured period; -100 without both.
  double error_percent = -100;
  std::string why;
};

VsyncComparison CompareVsync(const SessionRecord& record);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_VSYNC_COMPARISON_H
