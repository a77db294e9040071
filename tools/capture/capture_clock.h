// The clocks and thread ids the capture records.
#ifndef KAVRO_CAPTURE_CAPTURE_CLOCK_H
#define KAVRO_CAPTURE_CAPTURE_CLOCK_H

#include <cstdint>

namespace kavro::capture {

// The boot clock (CLOCK_BOOTTIME) in nanoseconds: the clock of the runtime's
// pose and vsync stamps, and of every time in a capture.
int64_t BootTimeNs();
// The wall clock (CLOCK_REALTIME) in nanoseconds since 1970-01-01 00:00 UTC.
int64_t WallTimeNs();
// The kernel's id of the calling thread (gettid), kept per thread after the
// first call so that recording it costs no system call.
uint64_t CurrentThreadId();

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_CAPTURE_CLOCK_H
