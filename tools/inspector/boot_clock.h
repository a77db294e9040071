// The clock and the thread ids the inspector notes.
#ifndef KAVRO_INSPECTOR_BOOT_CLOCK_H
#define KAVRO_INSPECTOR_BOOT_CLOCK_H

#include <cstdint>

namespace kavro::inspector {

// The boot clock (CLOCK_BOOTTIME) in nanoseconds: the clock of the runtime's
// pose and vsync stamps, so call times and stamps compare directly.
int64_t BootTimeNs();

// The kernel's id of the calling thread, kept per thread after the first
// call so that noting it costs no system call. Never 0.
uint64_t CurrentThreadId();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_BOOT_CLOCK_H
