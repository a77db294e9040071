// Bounds and quiet logging for the stress scenarios.
#ifndef KAVRO_TESTS_STRESS_STRESS_SUPPORT_H
#define KAVRO_TESTS_STRESS_STRESS_SUPPORT_H

#include <android/log.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace stress {

// Drops every log line without a lock. The test rig's capture takes a mutex
// per line, and that ordering between threads would hide races from
// ThreadSanitizer.
inline void DiscardLogs() {
  __android_log_set_logger([](const struct __android_logger_data*, const char*) {});
}

// A loop bound by count and by time, whichever ends first, so a scenario
// stays short on a slow (sanitized, two-core) machine.
class Budget {
 public:
  Budget(int64_t count, std::chrono::milliseconds time)
      : count_(count), end_(std::chrono::steady_clock::now() + time) {}
  // True while the loop may go on; counts one round.
  bool Next() {
    if (done_ >= count_) return false;
    if ((done_ & 63) == 0 && std::chrono::steady_clock::now() >= end_) return false;
    ++done_;
    return true;
  }
  int64_t done() const { return done_; }

 private:
  int64_t count_;
  std::chrono::steady_clock::time_point end_;
  int64_t done_ = 0;
};

}  // namespace stress

#endif  // KAVRO_TESTS_STRESS_STRESS_SUPPORT_H
