#include "tools/inspector/vsync_clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/foundation/report_writing.h"

namespace kavro::inspector {
namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// The longest period the rate check allows.
constexpr double kLongestPeriodNs = 1e9 / kLowestVsyncRateHz;

// a - b for stamps that may be anything: saturated instead of overflowing.
int64_t Minus(int64_t a, int64_t b) {
  int64_t d;
  if (!__builtin_sub_overflow(a, b, &d)) return d;
  return a > b ? INT64_MAX : INT64_MIN;
}

std::string Span(double ns) {
  if (ns >= 86400e9) return tools::Format("%.0f days", ns / 86400e9);
  if (ns >= 10e9) return tools::Format("%.0f s", ns * 1e-9);
  return tools::Format("%.3f ms", ns * 1e-6);
}

// One read-modify-write (the count), and the first call's time only once.
void NoteNoVsyncYet(VsyncClockLog* log, int64_t begin_ns) {
  log->zeros.fetch_add(1, kRelaxed);
  log->last_zero_call_ns.store(begin_ns, kRelaxed);
  int64_t first = log->first_zero_call_ns.load(kRelaxed);
  if (first == VsyncClockLog::kNone)
    log->first_zero_call_ns.compare_exchange_strong(first, begin_ns, kRelaxed);
}

// Calls that all answered 0 over more than three of the longest periods:
// the runtime reports no vsync at all.
std::string NeverAVsync(const VsyncClockLog& log) {
  const int64_t first = log.first_zero_call_ns.load(kRelaxed);
  const int64_t last = log.last_zero_call_ns.load(kRelaxed);
  if (first == VsyncClockLog::kNone ||
      static_cast<double>(last - first) <= kLatestVsyncPeriods * kLongestPeriodNs) {
    return "";
  }
  return tools::Format("getVsyncData answered 0 in every call: %llu calls over %s, no vsync; ",
                       static_cast<unsigned long long>(log.zeros.load(kRelaxed)),
                       Span(static_cast<double>(last - first)).c_str()) +
         kVsyncClockRule;
}

}  // namespace

// Called on every vsync answer: past the first, the passing path makes one
// atomic read-modify-write (the ring's) and the rest are relaxed loads and
// stores, most of them of values already in place.
void NoteVsyncClock(VsyncClockLog* log, int64_t stamp, int64_t begin_ns, int64_t end_ns) {
  if (stamp == 0) {  // no vsync yet: only for how long is kept
    NoteNoVsyncYet(log, begin_ns);
    return;
  }
  log->last_call_ns.store(begin_ns, kRelaxed);
  int64_t first = log->first_stamp.load(kRelaxed);
  if (first == VsyncClockLog::kNone &&
      log->first_stamp.compare_exchange_strong(first, stamp, kRelaxed)) {
    log->first_call_ns.store(begin_ns, kRelaxed);
    first = stamp;
  }
  if (stamp != first && !log->advanced.load(kRelaxed)) log->advanced.store(true, kRelaxed);
  if (stamp > end_ns) {
    // Only the first failure's text is kept: the later ones are counted, not
    // formatted.
    if (log->future.failures() != 0) {
      log->future.Fail();
      return;
    }
    log->future.Fail(
        "answer %llu: getVsyncData answered %lld, %s after its call returned at %lld",
        static_cast<unsigned long long>(log->Answers() + 1), static_cast<long long>(stamp),
        Span(static_cast<double>(Minus(stamp, end_ns))).c_str(), static_cast<long long>(end_ns));
    return;
  }
  const int64_t lag = Minus(begin_ns, stamp);
  log->lags.Push(lag);
  int64_t largest = log->largest_lag_ns.load(kRelaxed);
  while (lag > largest && !log->largest_lag_ns.compare_exchange_weak(largest, lag, kRelaxed)) {
  }
  if (lag > largest) {
    log->largest_lag_stamp.store(stamp, kRelaxed);
    log->largest_lag_call_ns.store(begin_ns, kRelaxed);
  }
}

CheckOutcome JudgeVsyncClock(const VsyncClockLog& log, const VsyncRate& rate) {
  CheckOutcome out{"vsync.clock", CheckStatus::kNotApplicable, "no vsync stamp but 0", ""};
  const uint64_t answers = log.Answers();
  const std::string never = answers == 0 ? NeverAVsync(log) : "";
  if (answers == 0 && never.empty()) return out;
  const char* replayed = std::getenv(kReplayedStampsVariable);
  if (replayed != nullptr && std::strcmp(replayed, "1") == 0) {
    out.text = "the stamps are a capture's, replayed on this session's clock";
    return out;
  }
  out.status = CheckStatus::kFailed;
  if (!never.empty()) {
    out.text = never;
    return out;
  }
  if (log.future.failures() > 0) {
    out.text = tools::Format(
                   "%llu of %llu stamps lie after their call returned, no vsync that happened; "
                   "first: ",
                   static_cast<unsigned long long>(log.future.failures()),
                   static_cast<unsigned long long>(answers)) +
               log.future.first_failure() + "; " + kVsyncClockRule;
    return out;
  }
  const bool rate_plausible = rate.outcome == VsyncRate::Outcome::kMeasured &&
                              rate.rate_hz >= kLowestVsyncRateHz &&
                              rate.rate_hz <= kHighestVsyncRateHz;
  const double period = rate_plausible ? rate.period_ns : kLongestPeriodNs;
  const std::string of_rate =
      rate_plausible ? tools::Format("of the %.2f Hz its steps show", rate.rate_hz)
                     : tools::Format(
                           "of %.0f Hz, the slowest rate allowed: its steps show none in "
                           "range",
                           kLowestVsyncRateHz);
  const double bound = kLatestVsyncPeriods * period;
  const int64_t first_call = log.first_call_ns.load(kRelaxed);
  const int64_t last_call = log.last_call_ns.load(kRelaxed);
  if (!log.advanced.load(kRelaxed) && static_cast<double>(last_call - first_call) > bound) {
    out.text = tools::Format("the stamps never advanced: %llu answers over %s all %lld; ",
                             static_cast<unsigned long long>(answers),
                             Span(static_cast<double>(last_call - first_call)).c_str(),
                             static_cast<long long>(log.first_stamp.load(kRelaxed)));
    out.text += kVsyncClockRule;
    return out;
  }
  std::vector<int64_t> lags;
  log.lags.CopyTo(&lags);
  size_t late = 0;
  for (int64_t lag : lags) late += static_cast<double>(lag) > bound;
  if (late > 0) {
    out.text = tools::Format(
        "not the latest vsync: %zu of the last %zu stamps lie more than three periods (%s, %s) "
        "before their call; the furthest: getVsyncData answered %lld at %lld, %s before the call; ",
        late, lags.size(), Span(bound).c_str(), of_rate.c_str(),
        static_cast<long long>(log.largest_lag_stamp.load(kRelaxed)),
        static_cast<long long>(log.largest_lag_call_ns.load(kRelaxed)),
        Span(static_cast<double>(log.largest_lag_ns.load(kRelaxed))).c_str());
    out.text += kVsyncClockRule;
    return out;
  }
  out.status = CheckStatus::kPassed;
  out.text = tools::Format(
      "%llu stamps on the boot clock: none after its call returned, none more than "
      "three periods (%s) before it",
      static_cast<unsigned long long>(answers), Span(bound).c_str());
  return out;
}

}  // namespace kavro::inspector
