// Open and close of the head and gesture trackers: the flag, the empty
// slots, the log lines, concurrent opens, and requests made while a switch is
// under way (from the runtime's own threads, or racing). Without a JVM the
// screen-off question answers false (see the JVM scenario for the pause
// itself).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/rig/log_capture.h"
#include "tests/rig/watchdog.h"
#include "tests/runtime/recording_runtime.h"
#include "tests/tracking/recording_table.h"

namespace {

struct Tracker {
  std::string name;  // "HeadTracker" or "GestureTracker"
  void (*open)();
  void (*close)();
  bool* flag;
  int open_slot;
  int close_slot;
};

const Tracker kTrackers[] = {
    {"HeadTracker", &openHeadTracker, &closeHeadTracker, &isHeadTrackerInit,
     KAVRO_SLOT_openHeadTracker, KAVRO_SLOT_closeHeadTracker},
    {"GestureTracker", &openGestureTracker, &closeGestureTracker, &isGestureTrackerInit,
     KAVRO_SLOT_openGestureTracker, KAVRO_SLOT_closeGestureTracker},
};

void PrintTo(const Tracker& t, std::ostream* os) { *os << t.name; }

std::vector<std::string> ScreenOffQuestion() { return {"isScreenOffPause", "isScreenOffPause-0"}; }

void Install(std::initializer_list<int> empty_slots) {
  recrt::FillAll();
  for (int slot : empty_slots) recrt::SetFilled(slot, false);
  support::InstallRecordingTable();
  recrt::ClearCalls();
  rig::ClearLogs();
}

class TrackerOpenClose : public testing::TestWithParam<Tracker> {};

TEST_P(TrackerOpenClose, FlagFollowsTheRuntimeCalls) {
  const Tracker& t = GetParam();
  const std::string open_line = "open" + t.name + "-";
  const std::string close_line = "close" + t.name + "-";

  // Close before any open: the line with 0, the question, nothing else.
  Install({});
  t.close();
  std::vector<std::string> expected = {close_line + "0"};
  for (const std::string& line : ScreenOffQuestion()) expected.push_back(line);
  EXPECT_EQ(rig::LogTexts(), expected);
  EXPECT_TRUE(recrt::Calls().empty());

  // Open with the slot empty leaves the flag false; the next open tries again.
  Install({t.open_slot});
  t.open();
  EXPECT_FALSE(*t.flag);
  Install({});
  t.open();
  t.open();
  EXPECT_TRUE(*t.flag);
  EXPECT_EQ(recrt::CountCalls(t.open_slot), 1);
  EXPECT_EQ(rig::LogTexts(), (std::vector<std::string>{open_line + "0", open_line + "1"}));

  // Close with the slot empty leaves it open; with the slot it closes.
  Install({t.close_slot});
  t.close();
  EXPECT_TRUE(*t.flag);
  Install({});
  t.close();
  EXPECT_FALSE(*t.flag);
  EXPECT_EQ(recrt::CountCalls(t.close_slot), 1);
  t.close();
  EXPECT_EQ(recrt::CountCalls(t.close_slot), 1);
}

TEST_P(TrackerOpenClose, ConcurrentOpensCallTheRuntimeOnce) {
  const Tracker& t = GetParam();
  Install({});
  ASSERT_FALSE(*t.flag);
  // A slow open widens the window in which a second open could slip in.
  recrt::SetHook(t.open_slot, [](const std::vector<recrt::Arg>&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return recrt::Value{};
  });
  std::vector<std::thread> openers;
  for (int i = 0; i < 8; ++i) openers.emplace_back(t.open);
  for (std::thread& opener : openers) opener.join();
  recrt::SetHook(t.open_slot, nullptr);
  EXPECT_EQ(recrt::CountCalls(t.open_slot), 1);
  EXPECT_TRUE(*t.flag);

  std::vector<std::thread> closers;
  for (int i = 0; i < 8; ++i) closers.emplace_back(t.close);
  for (std::thread& closer : closers) closer.join();
  EXPECT_EQ(recrt::CountCalls(t.close_slot), 1);
  EXPECT_FALSE(*t.flag);
}

// A switch whose runtime slot waits for one of the runtime's event threads,
// on which a managed USB callback makes requests of the same tracker. The
// requests return at once (the slot would otherwise wait for ever); once the
// slot has returned, the switching thread carries out the last of them.
struct NestedCase {
  const char* name;
  bool start_open;             // the switch under way opens when false
  std::vector<bool> requests;  // made inside the slot: true opens, false closes
  int open_calls;              // from the start state on
  int close_calls;
  bool end_open;
};

const NestedCase kNestedCases[] = {
    {"OpenInsideOpen", false, {true}, 1, 0, true},
    {"CloseInsideClose", true, {false}, 0, 1, false},
    {"CloseInsideOpen", false, {false}, 1, 1, false},
    {"CloseThenOpenInsideOpen", false, {false, true}, 1, 0, true},
    {"OpenInsideClose", true, {true}, 1, 1, true},
    {"OpenThenCloseInsideClose", true, {true, false}, 0, 1, false},
};

const Tracker* g_nested_tracker = nullptr;
const std::vector<bool>* g_nested_requests = nullptr;
std::atomic<bool> g_nested_flag_seen{false};

void RequestFromUsbCallback(bool) {
  for (bool open : *g_nested_requests) (open ? g_nested_tracker->open : g_nested_tracker->close)();
  g_nested_flag_seen = *g_nested_tracker->flag;
}

TEST_P(TrackerOpenClose, RequestsFromTheRuntimesThreadsDuringASwitchReturnAtOnce) {
  const Tracker& t = GetParam();
  for (const NestedCase& c : kNestedCases) {
    SCOPED_TRACE(c.name);
    Install({});
    if (*t.flag) t.close();
    if (c.start_open) t.open();
    ASSERT_EQ(*t.flag, c.start_open);
    recrt::ClearCalls();
    g_nested_tracker = &t;
    g_nested_requests = &c.requests;
    setOnUsbStatusUpdate(&RequestFromUsbCallback);

    const std::thread::id switching_thread = std::this_thread::get_id();
    std::atomic<int> slots_off_switching_thread{0};
    const auto note_thread = [&](const std::vector<recrt::Arg>&) {
      if (std::this_thread::get_id() != switching_thread) slots_off_switching_thread++;
      return recrt::Value{};
    };
    recrt::SetHook(t.open_slot, note_thread);
    recrt::SetHook(t.close_slot, note_thread);
    recrt::SetHook(c.start_open ? t.close_slot : t.open_slot,
                   [&](const std::vector<recrt::Arg>& args) {
                     note_thread(args);
                     std::thread event_thread([] { onUsbStatusUpdate(1, nullptr); });
                     event_thread.join();
                     return recrt::Value{};
                   });
    {
      rig::Watchdog watchdog(t.name + " switch waiting for a runtime event thread");
      (c.start_open ? t.close : t.open)();
    }
    recrt::SetHook(t.open_slot, nullptr);
    recrt::SetHook(t.close_slot, nullptr);
    clearOnUsbStatusUpdate();

    // While the slot ran, the flag still showed the state before the switch.
    EXPECT_EQ(g_nested_flag_seen.load(), c.start_open);
    EXPECT_EQ(recrt::CountCalls(t.open_slot), c.open_calls);
    EXPECT_EQ(recrt::CountCalls(t.close_slot), c.close_calls);
    EXPECT_EQ(*t.flag, c.end_open);
    EXPECT_EQ(slots_off_switching_thread.load(), 0);
  }
  if (*t.flag) t.close();
}

// Threads open and close the tracker in random order as fast as they can,
// each ending a round with the same request. The runtime sees its open and
// close slots strictly alternate, never two at once, and after every round
// the tracker is in the state that every thread asked for last: no request
// is lost while another thread is switching.
TEST_P(TrackerOpenClose, RacingRequestsAlternateTheSlotsAndNoneIsLost) {
  const Tracker& t = GetParam();
  Install({});
  ASSERT_FALSE(*t.flag);
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> out_of_turn{0};
  std::atomic<bool> last_opened{false};
  const auto slot = [&](bool opens) {
    return [&, opens](const std::vector<recrt::Arg>&) {
      if (running.fetch_add(1) != 0) overlaps++;
      if (last_opened.load() == opens) out_of_turn++;
      std::this_thread::yield();  // widen the window a second switch would need
      last_opened = opens;
      running.fetch_sub(1);
      return recrt::Value{};
    };
  };
  recrt::SetHook(t.open_slot, slot(true));
  recrt::SetHook(t.close_slot, slot(false));
  rig::Watchdog watchdog(t.name + " racing requests");
  // Rounds of a few requests per thread, as many as fit in a short time: a
  // lost request needs one thread's request to land in the moment another
  // thread finishes switching.
  constexpr int kThreads = 4;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::atomic<int> round_started{-1};
  std::atomic<int> requests_done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      std::minstd_rand random(static_cast<unsigned>(i + 1));
      for (int round = 0;; ++round) {
        while (round_started.load() < round) {
          if (stop.load()) return;
          std::this_thread::yield();
        }
        for (int n = 0; n < 6; ++n) (random() & 1 ? t.open : t.close)();
        (round % 2 == 0 ? t.open : t.close)();
        requests_done++;
      }
    });
  }
  int rounds = 0;
  int rounds_ending_wrong = 0;
  for (; rounds < 100000 && (rounds < 100 || std::chrono::steady_clock::now() < end); ++rounds) {
    round_started = rounds;
    while (requests_done.load() < (rounds + 1) * kThreads) std::this_thread::yield();
    if (*t.flag != (rounds % 2 == 0)) rounds_ending_wrong++;
    if (rounds % 256 == 0) rig::ClearLogs();
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  rig::ClearLogs();
  EXPECT_EQ(rounds_ending_wrong, 0);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(out_of_turn.load(), 0);
  EXPECT_EQ(*t.flag, last_opened.load());
  EXPECT_EQ(recrt::CountCalls(t.open_slot) - recrt::CountCalls(t.close_slot),
            last_opened.load() ? 1 : 0);
  recrt::SetHook(t.open_slot, nullptr);
  recrt::SetHook(t.close_slot, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Trackers, TrackerOpenClose, testing::ValuesIn(kTrackers),
                         [](const testing::TestParamInfo<Tracker>& info) {
                           return info.param.name;
                         });

}  // namespace
