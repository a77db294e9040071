// kavro-xr-sim's exit codes, as --help and docs/simulator.md give them.
#ifndef KAVRO_SIM_HOST_EXIT_CODES_H
#define KAVRO_SIM_HOST_EXIT_CODES_H

namespace kavro::simhost {

inline constexpr int kExitClean = 0;       // the session ran and found nothing
inline constexpr int kExitFailed = 1;      // the session could not run
inline constexpr int kExitBadOptions = 2;  // the command line was refused
inline constexpr int kExitProblems = 3;    // the session ran and found problems
inline constexpr int kExitCrashed = 4;     // the process met a fatal signal
inline constexpr int kExitHung = 5;        // the watchdog ended a session that made no progress

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_EXIT_CODES_H
