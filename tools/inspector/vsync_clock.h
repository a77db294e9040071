// The clock and the units of the runtime's vsync stamps, judged against the
// boot clock read around each call: the header asks for "the display's
// latest vsync" on the boot-time clock, so a stamp
//   - later than the call's return is no vsync that happened (a wall-clock
//     stamp, the next vsync, a stamp in the future);
//   - more than three periods before the call is not the latest vsync (a
//     stamp in milliseconds or microseconds, one of another clock, a stale
//     vsync); the period is that of the rate the stamps' steps show, or,
//     when they show none in the plausible range, the longest plausible
//     one (30 Hz);
// and stamps that never advance over calls more than three such periods
// apart tell no vsync at all. 0 ("none yet") is not judged, unless every
// call answers it over calls more than three periods of 30 Hz apart: then
// the runtime reports no vsync at all.
#ifndef KAVRO_INSPECTOR_VSYNC_CLOCK_H
#define KAVRO_INSPECTOR_VSYNC_CLOCK_H

#include <cstdint>
#include <string>

#include "tools/inspector/check_list.h"
#include "tools/inspector/findings.h"
#include "tools/inspector/vsync_rate.h"

namespace kavro::inspector {

// A stamp more than this many periods before its call is not the latest.
inline constexpr double kLatestVsyncPeriods = 3.0;

// Set to 1 in the environment, the stamps are a capture's, replayed: their
// times are the recording's, shifted, and past a cut the last one again, so
// their clock is not judged here (a session is judged when it is recorded).
inline constexpr char kReplayedStampsVariable[] = "KAVRO_INSPECTOR_REPLAYED_STAMPS";

// The header's rule, as the failures quote it.
inline constexpr char kVsyncClockRule[] =
    "the runtime header: getVsyncData answers \"the time stamp of the display's latest vsync, on "
    "the clock of the pose slots' time stamps (the boot-time clock)\": \"answer the latest vsync "
    "that happened\"";

// A non-zero stamp, with the boot clock read before and after its call.
void NoteVsyncClock(VsyncClockLog* log, int64_t stamp, int64_t begin_ns, int64_t end_ns);

// The check vsync.clock from what the log holds and the rate the steps show.
CheckOutcome JudgeVsyncClock(const VsyncClockLog& log, const VsyncRate& rate);

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_VSYNC_CLOCK_H
