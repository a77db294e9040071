// The display rate a session ran at: the simulated runtime's is the one --hz
// configured; another runtime's is its own, as the inspector measured it
// from its vsync stamps (--hz reaches only the simulated runtime). The
// report's header, its plot and the session's start line use it.
#ifndef KAVRO_SIM_HOST_DISPLAY_RATE_H
#define KAVRO_SIM_HOST_DISPLAY_RATE_H

#include <string>

#include "tools/sim/host/session_record.h"

namespace kavro::simhost {

struct DisplayRate {
  double period_ns = 0;  // 0: not known
  double hz = 0;
  std::string source;  // "configured", "measured from the runtime's stamps", "not measured"
};

DisplayRate DisplayRateOf(const SessionRecord& record);

// "at 72.00 Hz (the runtime's, measured from its stamps)", "at 60 Hz", or
// "at the runtime's rate (not measured)".
std::string DisplayRateText(const SessionRecord& record);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_DISPLAY_RATE_H
