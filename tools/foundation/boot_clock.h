// The clocks and thread ids the tools note and record.
#ifndef KAVRO_TOOLS_FOUNDATION_BOOT_CLOCK_H
#define KAVRO_TOOLS_FOUNDATION_BOOT_CLOCK_H

#include <cstdint>

namespace kavro::tools {

// The boot clock (CLOCK_BOOTTIME) in nanoseconds: the clock of the runtime's
// pose and vsync stamps, so call times and stamps compare directly, and of
// every time in a capture.
int64_t BootTimeNs();
// The wall clock (CLOCK_REALTIME) in nanoseconds since 1970-01-01 00:00 UTC.
int64_t WallTimeNs();

// The kernel's id of the calling thread (gettid), kept per thread after the
// first call so that noting it costs no system call. Never 0.
uint64_t CurrentThreadId();

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_BOOT_CLOCK_H
