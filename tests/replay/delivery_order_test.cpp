// A kind's deliveries under every order an app may steer them in against
// the recording (handlers set before or after the opening, set again,
// cleared and set, opened more or less often than recorded) and under every
// call a handler may make from inside a delivery (clear, close, reopen,
// replace itself, read the counts): none hangs, none is lost or doubled,
// each goes to the handler registered when it came, and the counts add up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/foundation/boot_clock.h"
#include "tools/replay/stream_player.h"

namespace {

using kavro::replay::AnyHandler;
using kavro::replay::Delivery;
using kavro::replay::StreamPlayer;

void HandlerA() {}
void HandlerB() {}
int token_a = 0;
int token_b = 0;

// The recording: epoch 0 holds three deliveries, epoch 1 two, epoch 2 one,
// each 20 ms and more after its opening (the shift puts the recorded times
// long past, so the time after the opening decides).
constexpr int64_t kMs = 1000000;
constexpr int64_t kShiftNs = -1000000000000000;
std::vector<Delivery> Recording() {
  std::vector<Delivery> out;
  const int per_epoch[] = {3, 2, 1};
  for (int32_t epoch = 0; epoch < 3; ++epoch) {
    for (int i = 0; i < per_epoch[epoch]; ++i) {
      Delivery d;
      d.epoch = epoch;
      d.after_opening_ns = (20 + i) * kMs;
      d.time_ns = epoch * 1000 * kMs + d.after_opening_ns;
      out.push_back(d);
    }
  }
  return out;
}
constexpr size_t kRecorded = 6;

// What the app does from outside, in turn.
enum class Step { kSetA, kSetB, kClear, kOpen, kClose, kSettle, kSleep };
// What the first delivery's handler does from inside it.
enum class Inside { kNothing, kClose, kClear, kSetB, kOpen, kCloseOpen, kReadCounts, kSlow };

struct Case {
  const char* name;
  std::vector<Step> steps;
  Inside inside;
  size_t to_a;  // deliveries that must reach each handler
  size_t to_b;
};

class Rig {
 public:
  explicit Rig(Inside inside)
      : inside_(inside),
        player_(Recording(), kShiftNs,
                [this](size_t index, const Delivery&, AnyHandler handler, void* user_data) {
                  return Deliver(index, handler, user_data);
                }) {}

  void Run(const std::vector<Step>& steps) {
    for (Step step : steps) {
      switch (step) {
        case Step::kSetA:
          player_.SetHandler(&HandlerA, &token_a);
          break;
        case Step::kSetB:
          player_.SetHandler(&HandlerB, &token_b);
          break;
        case Step::kClear:
          player_.SetHandler(nullptr, nullptr);
          break;
        case Step::kOpen:
          closed_.store(false);
          player_.Open();
          break;
        case Step::kClose:
          player_.Close();
          EXPECT_EQ(in_flight_.load(), 0) << "the close returned during a delivery";
          closed_.store(true);
          break;
        case Step::kSettle: {
          // The open epoch played out: everything of it delivered or skipped.
          const int64_t until = kavro::tools::BootTimeNs() + 5000 * kMs;
          while (player_.due() != 0 && kavro::tools::BootTimeNs() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          EXPECT_EQ(player_.due(), 0u) << "the open epoch did not play out";
          break;
        }
        case Step::kSleep:
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          break;
      }
    }
    player_.Close();
    closed_.store(true);
  }

  void Check(const Case& c) {
    const StreamPlayer::Counts counts = player_.counts();
    EXPECT_EQ(counts.due, 0u) << "nothing is due once closed";
    EXPECT_EQ(counts.delivered + counts.skipped, kRecorded) << "recorded = delivered + skipped";
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(counts.delivered, seen_.size()) << "delivered counts what reached a handler";
    EXPECT_EQ(to_a_, c.to_a) << "deliveries to the first handler";
    EXPECT_EQ(to_b_, c.to_b) << "deliveries to the second handler";
  }

 private:
  bool Deliver(size_t index, AnyHandler handler, void* user_data) {
    in_flight_.fetch_add(1);
    EXPECT_FALSE(closed_.load()) << "delivery " << index << " after the close returned";
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      EXPECT_TRUE(seen_.insert(index).second) << "delivery " << index << " came twice";
      EXPECT_TRUE(seen_.empty() || *seen_.rbegin() == index)
          << "delivery " << index << " out of order";
      if (handler == &HandlerA) {
        EXPECT_EQ(user_data, &token_a) << "the first handler with another's user data";
        ++to_a_;
      } else if (handler == &HandlerB) {
        EXPECT_EQ(user_data, &token_b) << "the second handler with another's user data";
        ++to_b_;
      } else {
        ADD_FAILURE() << "delivery " << index << " to a handler nobody registered";
      }
      first = seen_.size() == 1;
    }
    if (first) Act();
    in_flight_.fetch_sub(1);
    return true;
  }

  void Act() {
    switch (inside_) {
      case Inside::kNothing:
        break;
      case Inside::kClose:
        player_.Close();
        break;
      case Inside::kClear:
        player_.SetHandler(nullptr, nullptr);
        break;
      case Inside::kSetB:
        player_.SetHandler(&HandlerB, &token_b);
        break;
      case Inside::kOpen:
        player_.Open();
        break;
      case Inside::kCloseOpen:
        player_.Close();
        player_.Open();
        break;
      case Inside::kReadCounts: {
        const StreamPlayer::Counts counts = player_.counts();
        EXPECT_EQ(counts.delivered + counts.skipped + counts.due, kRecorded);
        EXPECT_GE(counts.due, 1u) << "the delivery in flight is still due";
        EXPECT_GE(player_.due(), 1u);
        break;
      }
      case Inside::kSlow:
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        break;
    }
  }

  const Inside inside_;
  std::mutex mutex_;
  std::set<size_t> seen_;
  size_t to_a_ = 0;
  size_t to_b_ = 0;
  std::atomic<int> in_flight_{0};
  std::atomic<bool> closed_{true};
  StreamPlayer player_;  // last: its thread calls Deliver
};

// Runs body; a hang (a lock held across a delivery, a close waiting for
// itself) ends the run with the case's name instead of at the suite's
// timeout.
template <typename Body>
void Guarded(const std::string& name, Body body) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread watchdog([&done, name] {
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      std::fprintf(stderr, "deliveries hung in case \"%s\"\n", name.c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
  });
  body();
  finished.set_value();
  watchdog.join();
}

TEST(ReplayDeliveryOrder, EveryOrderAndEveryCallFromInsideAddsUp) {
  using S = Step;
  // One epoch as recorded: register, open, play it out, close.
  const std::vector<Step> epoch_a = {S::kSetA, S::kOpen, S::kSettle, S::kClose};
  const auto then = [](std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Step> three_a = then(then(epoch_a, epoch_a), epoch_a);
  const Case cases[] = {
      {"as recorded", three_a, Inside::kNothing, 6, 0},
      {"handler set long before the opening",
       {S::kSetA, S::kSleep, S::kOpen, S::kSettle, S::kClose, S::kOpen, S::kSettle, S::kClose,
        S::kOpen, S::kSettle},
       Inside::kNothing,
       6,
       0},
      {"handler set after its epoch's deliveries were due",
       {S::kOpen, S::kSleep, S::kSetA, S::kClose, S::kOpen, S::kSettle, S::kClose, S::kOpen,
        S::kSettle},
       Inside::kNothing,
       3,
       0},
      {"set again with another handler between epochs",
       then(epoch_a, {S::kSetB, S::kOpen, S::kSettle, S::kClose, S::kSetB, S::kOpen, S::kSettle}),
       Inside::kNothing, 3, 3},
      {"cleared, an epoch without handler, then set",
       then(epoch_a, {S::kClear, S::kOpen, S::kSettle, S::kClose, S::kSetB, S::kOpen, S::kSettle}),
       Inside::kNothing, 3, 1},
      {"closed while nothing is open, closed twice",
       {S::kClose, S::kSetA, S::kOpen, S::kSettle, S::kClose, S::kClose, S::kOpen, S::kSettle,
        S::kClose, S::kOpen, S::kSettle},
       Inside::kNothing,
       6,
       0},
      {"opened twice at once: the first epoch is gone",
       {S::kSetA, S::kOpen, S::kOpen, S::kSettle, S::kClose, S::kOpen, S::kSettle},
       Inside::kNothing,
       3,
       0},
      {"opened more often than recorded", then(three_a, {S::kOpen, S::kSettle, S::kOpen}),
       Inside::kNothing, 6, 0},
      {"never opened", {S::kSetA, S::kSleep}, Inside::kNothing, 0, 0},
      {"the handler closes its epoch", three_a, Inside::kClose, 4, 0},
      {"the handler clears itself", then({S::kSetA, S::kOpen, S::kSettle, S::kClose}, three_a),
       Inside::kClear, 1 + 2 + 1, 0},
      {"the handler registers another", three_a, Inside::kSetB, 1 + 2 + 1, 2},
      {"the handler opens the next epoch", then(three_a, {S::kOpen, S::kSettle}), Inside::kOpen, 4,
       0},
      {"the handler closes and reopens", then(three_a, {S::kOpen, S::kSettle}), Inside::kCloseOpen,
       4, 0},
      {"the handler reads the counts", three_a, Inside::kReadCounts, 6, 0},
      {"closed while a slow handler is in flight",
       {S::kSetA, S::kOpen, S::kSleep, S::kClose},
       Inside::kSlow,
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Guarded(c.name, [&c] {
      Rig rig(c.inside);
      rig.Run(c.steps);
      rig.Check(c);
    });
  }
}

// The sensor and rotation kinds share their registration and clear: a
// handler of either that clears from inside its delivery closes both, while
// the other kind may be in a delivery whose handler clears too.
TEST(ReplayDeliveryOrder, HandlersOfTwoKindsClearingBothAtOnceDoNotWaitForEachOther) {
  Guarded("two kinds clear at once", [] {
    std::atomic<int> inside{0};
    std::unique_ptr<StreamPlayer> players[2];
    std::atomic<size_t> delivered[2] = {};
    for (int k = 0; k < 2; ++k) {
      players[k] = std::make_unique<StreamPlayer>(
          Recording(), kShiftNs, [&, k](size_t, const Delivery&, AnyHandler, void*) {
            if (delivered[k].fetch_add(1) == 0) {
              // Both deliveries in flight, then each clears both kinds.
              inside.fetch_add(1);
              const int64_t until = kavro::tools::BootTimeNs() + 1000 * kMs;
              while (inside.load() < 2 && kavro::tools::BootTimeNs() < until) {
                std::this_thread::yield();
              }
              players[0]->Close();
              players[1]->Close();
            }
            return true;
          });
    }
    for (auto& player : players) player->SetHandler(&HandlerA, &token_a);
    for (auto& player : players) player->Open();
    for (auto& player : players) {
      const int64_t until = kavro::tools::BootTimeNs() + 5000 * kMs;
      while (player->due() != 0 && kavro::tools::BootTimeNs() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    for (int k = 0; k < 2; ++k) {
      players[k]->Close();
      const StreamPlayer::Counts counts = players[k]->counts();
      EXPECT_EQ(counts.delivered, 1u) << "the clear ends the epoch after its first delivery";
      EXPECT_EQ(counts.delivered + counts.skipped, kRecorded);
    }
  });
}

}  // namespace
