// The host's own checks of the session, beside the inspectors': what only
// the host sees (the session's progress). They go into the session's
// inspection as checks of the "session" suite, named "session.NAME", so that
// summary.txt, conformance.xml and the exit code treat them as the
// inspectors' checks.
//
//   session.watchdog   the session's thread never went its watchdog's
//                      timeout (--watchdog, 10 s by default) without
//                      progress: a frame, a step of the host, a call through
//                      the inspectors begun or returned
// and, of the XR plug-in's part in the frames ("plugin.NAME", in the plugin
// suite), judged when it rendered frames:
//   plugin.head_tracker   the head tracker was opened (the plug-in opens it
//                         in LoadXrSubsystems, through the map)
//   plugin.render_poses   the plug-in asked render poses: getHeadPoseWithFlag
//                         with flag 1 (some frame's render pose has a time
//                         stamp)
//   plugin.display_times  every display time lies after the latest vsync
//                         and at most kDisplayPeriods periods after it; at
//                         most kDisplayOffGridShare of them off the grid of
//                         whole periods by more than kDisplayGridTolerance
//                         (frames that may still have had the library's
//                         first estimate, its 60 Hz default, may lie on
//                         that grid instead: noted, not counted)
//   plugin.frame_time     the per-frame hook's median time at most one
//                         display period (its frames miss their vsyncs
//                         otherwise); a warning above kFrameTimeWarningShare
//                         of it; KAVRO_INSPECTOR_TIMING=note makes the
//                         failure a warning, as for the slots' timing
// and the checks of several cycles (session_cycles.h).
#ifndef KAVRO_SIM_HOST_SESSION_CHECKS_H
#define KAVRO_SIM_HOST_SESSION_CHECKS_H

#include "tools/sim/host/session_record.h"

namespace kavro::simhost {

inline constexpr double kDisplayPeriods = 3.0;
inline constexpr double kDisplayGridTolerance = 0.15;
inline constexpr double kDisplayOffGridShare = 0.1;
inline constexpr double kFrameTimeWarningShare = 0.75;
// The most vsyncs that may have come between the plug-in's read and the
// host's (a frame that took longer is judged as if it took this long).
inline constexpr double kDisplayLaterVsyncs = 4;
// The library's period before it has seen two close vsyncs: 1e9 / 60 ns.
inline constexpr double kLibraryDefaultPeriodNs = 1000000000.0 / 60.0;

// Appends the session's checks to record->inspection.checks.
void AddSessionChecks(SessionRecord* record);

// The checks found why the render poses are not the runtime's motion (the
// head tracker never opened, no render pose asked): the report gives that
// cause, not the difference.
bool PoseCauseFound(const SessionRecord& record);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SESSION_CHECKS_H
