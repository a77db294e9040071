// The boot clock and sleeps for the test runtimes and the library's side.
#ifndef KAVRO_TESTS_INSPECTOR_TEST_CLOCK_H
#define KAVRO_TESTS_INSPECTOR_TEST_CLOCK_H

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace inspector_test {

inline int64_t BootTimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Sleeps until the boot clock reaches deadline_ns, whatever signals come.
inline void SleepUntil(int64_t deadline_ns) {
  const timespec ts{static_cast<time_t>(deadline_ns / 1000000000),
                    static_cast<long>(deadline_ns % 1000000000)};
  while (clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

inline void SleepNs(int64_t ns) { SleepUntil(BootTimeNs() + ns); }

}  // namespace inspector_test

#endif  // KAVRO_TESTS_INSPECTOR_TEST_CLOCK_H
