/*
 * Reads the clocks and the thread id from the kernel.
 */
#include "tools/foundation/boot_clock.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace kavro::tools {
namespace {

int64_t Read(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  // Widened before the multiplication, so that it is done in 64 bits: 2 s and 5 ns give
  // 2000000005.
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int64_t BootTimeNs() { return Read(CLOCK_BOOTTIME); }
int64_t WallTimeNs() { return Read(CLOCK_REALTIME); }

uint64_t CurrentThreadId() {
  static thread_local const uint64_t id = static_cast<uint64_t>(syscall(SYS_gettid));
  return id;
}

}  // namespace kavro::tools
