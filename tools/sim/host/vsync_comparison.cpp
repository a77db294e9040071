/*
 * Takes the estimate from the session's last frame and the measured period from the inspection
 * values, then returns at the first outcome that fits: no estimate, default kept, compared, not
 * measured. The default is tested before the measured rate, so a default estimate is not reported
 * as compared even with a measurement at hand.
 */
#include "tools/sim/host/vsync_comparison.h"

#include <cstdlib>

#include "tools/sim/host/report_lines.h"

namespace kavro::simhost {

VsyncComparison CompareVsync(const SessionRecord& r) {
  VsyncComparison c;
  const FrameTotals& totals = r.frame_totals;
  c.estimate_ns = totals.rendered == 0 ? 0.0 : totals.last.vsync_period_ns;
  const std::string measured = r.inspection.Value("vsync_period_ns");
  // atof gives 0 for text that is not a number, which then counts as not measured.
  c.measured_ns = measured.empty() ? 0.0 : std::atof(measured.c_str());
  if (c.estimate_ns <= 0) return c;
  // An estimate of 15 ms against a measured 12 ms gives 25 percent. This is filled in before the
  // outcome is chosen, so kDefaultKept can carry it too.
  if (c.measured_ns > 0) c.error_percent = (c.estimate_ns - c.measured_ns) / c.measured_ns * 100.0;
  // The stamps are whole nanoseconds, so an accepted gap is never exactly
  // the default.
  if (c.estimate_ns == kLibraryDefaultVsyncPeriodNs) {
    c.outcome = VsyncComparison::Outcome::kDefaultKept;
    const double mean_interval_ms = totals.MeanIntervalMs();
    // A measured 25000000 ns lands here and reads 25.000 ms (40.000 Hz).
    if (c.measured_ns > kLibraryLargestVsyncGapNs) {
      c.why = Format(
          "the runtime's period, %.3f ms (%.3f Hz), is longer than the 20 ms the "
          "library takes between two stamps",
          c.measured_ns * 1e-6, 1e9 / c.measured_ns);
    } else if (mean_interval_ms * 1e6 > kLibraryLargestVsyncGapNs) {
      c.why = Format(
          "the frames came %.2f ms apart on average, so no two stamps the library read "
          "lay within the 20 ms it takes for a period",
          mean_interval_ms);
      if (c.measured_ns > 0) {
        c.why += Format(" (the runtime's own stamps give %.3f ms, %.3f Hz)", c.measured_ns * 1e-6,
                        1e9 / c.measured_ns);
      }
    } else {
      c.why = "no two stamps the library read lay within the 20 ms it takes for a period";
    }
    return c;
  }
  if (c.measured_ns > 0) {
    c.outcome = VsyncComparison::Outcome::kCompared;
    return c;
  }
  c.outcome = VsyncComparison::Outcome::kNotMeasured;
  for (const InspectedCheck& check : r.inspection.checks) {
    // With several checks of this name, the last one wins.
    if (check.name == "vsync.rate") c.why = check.text;
  }
  if (c.why.empty()) c.why = "the inspecting runtime's report was not read";
  return c;
}

}  // namespace kavro::simhost
