/*
 * Works out the display rate from the session's options for the simulated runtime, or else from
 * the vsync period in the inspection, and words it for people.
 */
#include "tools/sim/host/display_rate.h"

#include <cstdlib>

#include "tools/sim/host/report_lines.h"

namespace kavro::simhost {

DisplayRate DisplayRateOf(const SessionRecord& r) {
  DisplayRate rate;
  if (r.simulated_runtime) {
    rate.hz = r.options.hz;
    rate.period_ns = 1e9 / r.options.hz;
    rate.source = "configured";
    return rate;
  }
  const std::string measured = r.inspection.Value("vsync_period_ns");
  // atof gives 0 for text that is no number, so this ends as "not measured", like a missing value.
  // A period of 12500000 gives 80 Hz.
  const double period = measured.empty() ? 0.0 : std::atof(measured.c_str());
  if (period > 0) {
    rate.period_ns = period;
    rate.hz = 1e9 / period;
    rate.source = "measured from the runtime's stamps";
  } else {
    rate.source = "not measured";
  }
  return rate;
}

std::string DisplayRateText(const SessionRecord& r) {
  const DisplayRate rate = DisplayRateOf(r);
  // Compares the text set in DisplayRateOf, so the two must change together.
  if (rate.source == "configured") return Format("at %d Hz", r.options.hz);
  if (rate.period_ns > 0)
    return Format("at %.2f Hz (the runtime's, measured from its stamps)", rate.hz);
  return "at the runtime's rate (not measured: no vsync stamps on the boot clock)";
}

}  // namespace kavro::simhost
