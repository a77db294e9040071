// The "wait until those inside have left" counter: a waiter returns once the
// threads inside when it asked have left, however many enter meanwhile, and
// two waiters at once both wait.
#include "base/inside_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "tests/rig/watchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

// Holds a thread inside until released (or, bounded, after a while).
class HeldInside {
 public:
  explicit HeldInside(kavro::InsideCounter& counter)
      : thread_([this, &counter] {
          const kavro::InsideCounter::Scope inside(counter);
          entered_ = true;
          const auto end = Clock::now() + std::chrono::seconds(10);
          while (!release_.load() && Clock::now() < end) std::this_thread::yield();
          left_ = true;
        }) {
    while (!entered_.load()) std::this_thread::yield();
  }
  ~HeldInside() {
    Release();
    thread_.join();
  }
  void Release() { release_ = true; }
  bool left() const { return left_.load(); }

 private:
  std::atomic<bool> entered_{false};
  std::atomic<bool> release_{false};
  std::atomic<bool> left_{false};
  std::thread thread_;
};

// Two threads that take turns inside without a gap: each leaves only once
// the other has entered again, so someone is always inside.
class StreamOfEntries {
 public:
  explicit StreamOfEntries(kavro::InsideCounter& counter) {
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([this, &counter] {
        while (!stop_.load()) {
          const kavro::InsideCounter::Scope inside(counter);
          const int mine = ++entries_;
          while (entries_.load() == mine && !stop_.load()) std::this_thread::yield();
        }
      });
    }
  }
  ~StreamOfEntries() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> entries_{0};
  std::vector<std::thread> threads_;
};

TEST(InsideCounter, TwoWaitersAtOnceBothWaitAndAStreamOfEntriesHoldsNeitherUp) {
  rig::Watchdog watchdog("two waiters of the inside counter");
  kavro::InsideCounter counter;
  HeldInside held(counter);
  std::atomic<bool> first_early{false};
  std::atomic<bool> second_early{false};
  std::promise<void> first_done;
  std::promise<void> second_done;
  std::thread first([&] {
    counter.WaitForThoseInside();
    first_early = !held.left();
    first_done.set_value();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::thread second([&] {
    counter.WaitForThoseInside();
    second_early = !held.left();
    second_done.set_value();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    StreamOfEntries stream(counter);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held.Release();
    // Both return while entries keep coming.
    EXPECT_EQ(first_done.get_future().wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
    EXPECT_EQ(second_done.get_future().wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
  }
  first.join();
  second.join();
  EXPECT_FALSE(first_early.load());
  EXPECT_FALSE(second_early.load());
}

}  // namespace
