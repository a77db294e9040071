/*
 * Reads the boot clock, which keeps counting through suspend, and fetches a thread's kernel id
 * when its thread-local copy is first initialised.
 */
#include "tools/inspector/boot_clock.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace kavro::inspector {

int64_t BootTimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

uint64_t CurrentThreadId() {
  static thread_local uint64_t id = static_cast<uint64_t>(syscall(SYS_gettid));
  return id;
}

}  // namespace kavro::inspector
