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
#ifndef KAVRO_SIM_HOST_SESSION_CHECKS_H
#define KAVRO_SIM_HOST_SESSION_CHECKS_H

#include "tools/sim/host/session_record.h"

namespace kavro::simhost {

// Appends the session's checks to record->inspection.checks.
void AddSessionChecks(SessionRecord* record);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SESSION_CHECKS_H
