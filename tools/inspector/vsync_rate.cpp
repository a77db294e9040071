#include "tools/inspector/vsync_rate.h"

#include <algorithm>
#include <cmath>

namespace kavro::inspector {
namespace {

// A step fits a period when it lies within this fraction of a period of a
// whole multiple of it; the period is taken when this share of steps fits.
constexpr double kFitTolerance = 0.05;
constexpr double kFitShare = 0.9;
// Periods tried: the shortest steps divided by 1 to this.
constexpr int kLargestDivisor = 8;

struct Fit {
  size_t steps = 0;
  double sum_ns = 0.0;
  double multiples = 0.0;
};

Fit FitPeriod(const std::vector<int64_t>& steps, double period) {
  Fit fit;
  for (int64_t step : steps) {
    const double multiple = std::round(static_cast<double>(step) / period);
    if (multiple < 1.0) continue;
    if (std::fabs(static_cast<double>(step) - multiple * period) > kFitTolerance * period) continue;
    ++fit.steps;
    fit.sum_ns += static_cast<double>(step);
    fit.multiples += multiple;
  }
  return fit;
}

double Median(std::vector<int64_t> values) {
  if (values.empty()) return 0.0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  return static_cast<double>(values[middle]);
}

}  // namespace

VsyncRate MeasureVsyncRate(std::vector<int64_t> steps, std::vector<int64_t> call_gaps,
                           int64_t longest_hold_ns) {
  VsyncRate rate;
  rate.longest_hold_ns = longest_hold_ns;
  steps.erase(std::remove_if(steps.begin(), steps.end(), [](int64_t s) { return s <= 0; }),
              steps.end());
  rate.steps = steps.size();
  rate.median_call_gap_ns = Median(std::move(call_gaps));
  if (steps.size() < kFewestVsyncSteps) return rate;

  // The shortest steps, leaving out the shortest twentieth as glitches.
  std::vector<int64_t> sorted = steps;
  std::sort(sorted.begin(), sorted.end());
  const double base = static_cast<double>(sorted[sorted.size() / 20]);
  rate.outcome = VsyncRate::Outcome::kIrregular;
  for (int divisor = 1; divisor <= kLargestDivisor; ++divisor) {
    const Fit fit = FitPeriod(steps, base / divisor);
    if (static_cast<double>(fit.steps) < kFitShare * static_cast<double>(steps.size())) continue;
    rate.outcome = VsyncRate::Outcome::kMeasured;
    rate.steps_fit = fit.steps;
    rate.period_ns = fit.sum_ns / fit.multiples;
    rate.rate_hz = 1e9 / rate.period_ns;
    break;
  }
  // Asked at most about once a period: every vsync the caller saw may have
  // been one of several, and a rate that low may be an alias, unless a
  // stamp held for more than half the period.
  if (rate.outcome == VsyncRate::Outcome::kMeasured && rate.rate_hz < kLowestVsyncRateHz &&
      rate.median_call_gap_ns > 0.5 * rate.period_ns &&
      !(static_cast<double>(longest_hold_ns) > 0.5 * rate.period_ns)) {
    rate.outcome = VsyncRate::Outcome::kTooSeldom;
  }
  return rate;
}

}  // namespace kavro::inspector
