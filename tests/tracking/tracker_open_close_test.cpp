// Open and close of the head and gesture trackers: the flag, the empty
// slots, the log lines, and concurrent opens. Without a JVM the screen-off
// question answers false (see the JVM scenario for the pause itself).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "rig/log_capture.h"
#include "runtime/recording_runtime.h"
#include "tracking/recording_table.h"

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

INSTANTIATE_TEST_SUITE_P(Trackers, TrackerOpenClose, testing::ValuesIn(kTrackers),
                         [](const testing::TestParamInfo<Tracker>& info) {
                           return info.param.name;
                         });

}  // namespace
