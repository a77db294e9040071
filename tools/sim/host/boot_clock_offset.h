// A boot clock that the monotonic clock cannot pass for.
//
// The runtime's vsync stamps and the plug-in's display times are on the
// boot clock, which runs on through suspend; the monotonic clock stops
// there. On a machine that never slept the two read the same, so a stamp
// on the wrong one of them would go unseen. Where the system allows it, the
// session therefore runs in a time namespace of its own, whose boot clock
// is offset a day ahead of its monotonic clock: the host forks at its start
// (before any thread exists), the child, in the new namespace, runs the
// session, and the first process waits for it and ends as it ended, passing
// on the signals that would end it. Where a time namespace is refused
// (unprivileged, an older kernel, an emulator without it) the session runs
// as it is and the report says the clocks could not be told apart.
//
// KAVRO_SIM_BOOT_CLOCK_OFFSET in the environment sets the offset in
// seconds (default 86400); 0 leaves the clocks as they are (a run under a
// tool that cannot follow a fork, such as memcheck with one output file).
#ifndef KAVRO_SIM_HOST_BOOT_CLOCK_OFFSET_H
#define KAVRO_SIM_HOST_BOOT_CLOCK_OFFSET_H

#include <cstdint>
#include <string>

namespace kavro::simhost {

inline constexpr int64_t kBootClockOffsetS = 86400;
inline constexpr char kBootClockOffsetVariable[] = "KAVRO_SIM_BOOT_CLOCK_OFFSET";
// Clocks closer than this cannot be told apart by the vsync checks (three
// periods of the slowest display).
inline constexpr int64_t kClocksApartNs = 1000000000;

// Called once, first, while the process has a single thread. Returns in
// the process that runs the session: the child in the new namespace, or
// this one when none could be made. The waiting process never returns.
void OffsetBootClock();

// The boot clock minus the monotonic one, read now.
int64_t BootAheadOfMonotonicNs();

// Why no namespace was made ("" when one was, or the offset was 0 by the
// setting: then it says so).
const std::string& BootClockOffsetRefusal();

// The report's line on the clocks: "the boot clock runs 86400 s ahead of
// the monotonic one (a time namespace of the session's own): a stamp on
// the monotonic clock fails", or that they could not be told apart and why.
std::string ClocksText(int64_t boot_ahead_ns, const std::string& refusal);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_BOOT_CLOCK_OFFSET_H
