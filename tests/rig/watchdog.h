// A bound on how long a scenario that could deadlock may take. A deadlocked
// thread can be neither joined nor cancelled, so a watchdog that fires ends
// the whole test process with a failure message instead of letting it hang
// until the test runner's own timeout.
#ifndef KAVRO_TESTS_RIG_WATCHDOG_H
#define KAVRO_TESTS_RIG_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "tests/rig/scratch_folder.h"

namespace rig {

// Armed from construction to destruction. The limit is far above what the
// scenario takes even under the sanitizers and qemu: reaching it means the
// scenario will never finish.
class Watchdog {
 public:
  explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
      : what_(std::move(what)), thread_([this, limit] { Watch(limit); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  void Watch(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (changed_.wait_for(hold, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "FAILED: %s did not finish within %lld s (a deadlock)\n", what_.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::fflush(stdout);
    RemoveScratchFolder();
    std::_Exit(EXIT_FAILURE);
  }

  const std::string what_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace rig

#endif  // KAVRO_TESTS_RIG_WATCHDOG_H
