// The boot-time clock, on which the library, the simulated runtime and the
// host all stamp vsyncs and poses.
#ifndef KAVRO_SIM_COMMON_BOOT_CLOCK_H
#define KAVRO_SIM_COMMON_BOOT_CLOCK_H

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace kavro::sim {

inline int64_t BootTimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Sleeps until the boot clock reaches deadline_ns; a signal does not cut the
// sleep short.
inline void SleepUntil(int64_t deadline_ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline_ns / 1000000000LL);
  ts.tv_nsec = static_cast<long>(deadline_ns % 1000000000LL);
  while (clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace kavro::sim

#endif  // KAVRO_SIM_COMMON_BOOT_CLOCK_H
