// Vsync timing: turns the runtime's stream of vsync time stamps into a
// running estimate of the refresh period.
//
// Each call is one indivisible read-update-copy of vsyncData under a
// sequence counter: concurrent callers each get a whole record and no update
// is lost. There is no mutex on this per-frame path; the runtime is asked
// before the update begins, so no caller waits on another's runtime call.
// The library touches vsyncData's fields only with guarded accesses under
// the sequence counter, whose ordering base/sequence_counter.h states.
#include "kavroxr/api/vsync_timing.h"

#include "base/sequence_lock.h"
#include "loader/slot_call.h"

extern "C" {
KAVRO_EXPORT VsyncData vsyncData = {{0, 0, 0, 0, 0, 0, 0, 0}, 0.0, 0.0};
}

namespace {

// The float64 nearest to 1e9 / 60: the period until two close vsyncs have
// been seen.
constexpr double kDefaultPeriodNs = 1000000000.0 / 60.0;
// Just under 20 ms: a longer gap (a skipped vsync, a pause) is no period.
constexpr double kLargestGapNs = 19999999.0;

kavro::SequenceLock g_vsync_lock;

}  // namespace

extern "C" {

VsyncData getVsyncData(void) {
  const auto slot = kavro::rt::Get<&RuntimeApi::getVsyncData>();
  if (slot == nullptr) {
    VsyncData copy{};  // reserved stays zero
    g_vsync_lock.Read([&] {
      copy.vsyncPeriodNs = kavro::LoadGuarded(&vsyncData.vsyncPeriodNs);
      copy.vsyncTimestampNs = kavro::LoadGuarded(&vsyncData.vsyncTimestampNs);
    });
    return copy;
  }
  const double latest = static_cast<double>(slot());
  double period;
  g_vsync_lock.Write([&] {
    period = kavro::LoadGuarded(&vsyncData.vsyncPeriodNs);
    const double previous = kavro::LoadGuarded(&vsyncData.vsyncTimestampNs);
    if (period == 0.0) period = kDefaultPeriodNs;
    // A stored 0 means no previous vsync; a stamp that does not move forward
    // is stored but measures nothing.
    if (previous >= 1.0 && previous < latest && latest - previous <= kLargestGapNs) {
      period = latest - previous;
    }
    kavro::StoreGuarded(&vsyncData.vsyncPeriodNs, period);
    kavro::StoreGuarded(&vsyncData.vsyncTimestampNs, latest);
  });
  // Made once the update is done, so the caller's record is written once;
  // reserved stays zero.
  return VsyncData{{}, period, latest};
}

}  // extern "C"
