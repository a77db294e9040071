// Closing the head and gesture trackers asks the Java control class whether
// the application is paused with the screen off, on every call; while it is,
// the trackers stay open.
#include <gtest/gtest.h>

#include <string>

#include "kavroxr/loader_api.h"
#include "tests/device/managed_scripts_support.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"
#include "tests/tracking/recording_table.h"

namespace {

struct Tracker {
  const char* name;
  void (*open)();
  void (*close)();
  bool* flag;
  int close_slot;
};

const Tracker kTrackers[] = {
    {"closeHeadTracker", &openHeadTracker, &closeHeadTracker, &isHeadTrackerInit,
     KAVRO_SLOT_closeHeadTracker},
    {"closeGestureTracker", &openGestureTracker, &closeGestureTracker, &isGestureTrackerInit,
     KAVRO_SLOT_closeGestureTracker},
};

TEST(ScreenOffPause, ClosingWaitsUntilThePauseIsOver) {
  support::InitializeWithoutRuntime();
  recrt::FillAll();
  support::InstallRecordingTable();

  for (const Tracker& t : kTrackers) {
    SCOPED_TRACE(t.name);
    const int asked = rig::control::Calls("isScreenOffPause");
    rig::control::SetBool("screenOffPause", true);
    t.close();  // not open yet: still asked
    EXPECT_EQ(rig::control::Calls("isScreenOffPause"), asked + 1);

    t.open();
    ASSERT_TRUE(*t.flag);
    recrt::ClearCalls();
    rig::ClearLogs();
    t.close();
    EXPECT_TRUE(*t.flag);
    EXPECT_EQ(recrt::CountCalls(t.close_slot), 0);
    EXPECT_EQ(rig::LogTexts(),
              (std::vector<std::string>{std::string(t.name) + "-1", "isScreenOffPause",
                                        "isScreenOffPause-1"}));

    rig::control::SetBool("screenOffPause", false);
    t.close();
    EXPECT_FALSE(*t.flag);
    EXPECT_EQ(recrt::CountCalls(t.close_slot), 1);
    EXPECT_EQ(rig::control::Calls("isScreenOffPause"), asked + 3);
  }
}

}  // namespace
