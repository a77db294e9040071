// Events against runtimes that lack slots: before initialisation (no table),
// a table without the two clear slots, and a table without any slot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/events/handler_support.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"

namespace {

using events_test::RegisteredHandler;
using testing::ElementsAre;
using testing::IsEmpty;

// Registers and clears the USB, brightness, sensor and rotation callbacks under three states of
// the runtime table, then compares the notifyCSharp pointers, the log lines and the recorded slot
// calls. The first two tests share one sequence of calls and one list of expected lines; the last
// takes the handlers out of the recorded calls and fires them. The callbacks and the table are
// process globals, so what one test leaves behind is the next one's start.
int g_bright_calls = 0;
int g_sensor_calls = 0;
void OnUsb(bool) {}
void OnBright(int32_t) { ++g_bright_calls; }
void OnSensor(void*, void*, void*, void*) { ++g_sensor_calls; }
void OnRotation(void*, void*, void*) {}

// All four registrations come before the first clear, so a clear meets a registered callback. The
// order of the calls is the order of the lines in kEveryLine.
void RegisterAndClearEverything() {
  setOnUsbStatusUpdate(&OnUsb);
  setOnGlassBrightUpdate(&OnBright);
  setOnSensorUpdate(&OnSensor);
  setOnRotationUpdate(&OnRotation);
  clearOnUsbStatusUpdate();
  clearOnGlassBrightUpdate();
  clearOnSensorUpdate();
  clearOnRotationUpdate();
}

const std::vector<std::string> kEveryLine = {"setOnUsbStatusUpdate",   "setOnGlassBrightUpdate",
                                             "setOnSensorUpdate",      "setOnRotationUpdate",
                                             "clearOnUsbStatusUpdate", "clearOnGlassBrightUpdate",
                                             "clearOnSensorUpdate",    "clearOnRotationUpdate"};

// Tests run in this order in one process.
TEST(EventsWithoutSlots, BeforeInitialisationCallbacksAreStoredAndClearsOnlyLog) {
  // Holds only until InstallFreshTable has run once in the process, so this test has to stay
  // first.
  ASSERT_EQ(runtimeApi, nullptr);
  clearOnUsbStatusUpdate();  // before any registration: logs, stays null
  EXPECT_EQ(notifyCSharpUsb, nullptr);
  rig::ClearLogs();
  RegisterAndClearEverything();
  EXPECT_EQ(rig::LogTexts(), kEveryLine);
  // Without clear slots brightness and sensor stay registered; the others go.
  EXPECT_EQ(notifyCSharpUsb, nullptr);
  EXPECT_EQ(notifyCSharpBright, &OnBright);
  EXPECT_EQ(notifyCSharpSensor, &OnSensor);
  EXPECT_EQ(notifyCSharpRotation, nullptr);
}

TEST(EventsWithoutSlots, EmptyRegistrationSlotsStoreTheCallbacksButTellNoOne) {
  // Which slots are filled is settled before the table is made and installed.
  recrt::FillNone();
  events_test::InstallFreshTable();
  recrt::ClearCalls();
  rig::ClearLogs();
  RegisterAndClearEverything();
  EXPECT_THAT(recrt::Calls(), IsEmpty());
  EXPECT_EQ(rig::LogTexts(), kEveryLine);
  EXPECT_EQ(notifyCSharpBright, &OnBright);
  EXPECT_EQ(notifyCSharpSensor, &OnSensor);
}

TEST(EventsWithoutSlots, ClearsWithoutTheClearSlotLeaveBrightnessAndSensorRegistered) {
  recrt::FillAll();
  recrt::SetFilled(KAVRO_SLOT_clearOnGlassBrightUpdate, false);
  recrt::SetFilled(KAVRO_SLOT_clearOnSensorUpdate, false);
  events_test::InstallFreshTable();
  recrt::ClearCalls();
  setOnGlassBrightUpdate(&OnBright);
  setOnSensorUpdate(&OnSensor);
  // Looked up before the calls are cleared below, since RegisteredHandler finds a handler only in
  // a recorded call.
  const auto bright = RegisteredHandler<KavroGlassBrightHandler>(KAVRO_SLOT_setOnGlassBrightUpdate);
  const auto sensor = RegisteredHandler<KavroSensorHandler>(KAVRO_SLOT_setOnSensorUpdate);
  ASSERT_NE(bright, nullptr);
  ASSERT_NE(sensor, nullptr);

  rig::ClearLogs();
  recrt::ClearCalls();
  clearOnGlassBrightUpdate();
  clearOnSensorUpdate();
  EXPECT_THAT(rig::LogTexts(), ElementsAre("clearOnGlassBrightUpdate", "clearOnSensorUpdate"));
  EXPECT_THAT(recrt::Calls(), IsEmpty());
  EXPECT_EQ(notifyCSharpBright, &OnBright);
  EXPECT_EQ(notifyCSharpSensor, &OnSensor);

  // The runtime's handlers stay registered, and so do the callbacks.
  g_bright_calls = g_sensor_calls = 0;
  // The counters were just reset, so a count of 1 means that the event went through the runtime's
  // handler to the callback once.
  recrt::RunOnRuntimeThread([&] {
    bright(80, nullptr);
    sensor(nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(g_bright_calls, 1);
  EXPECT_EQ(g_sensor_calls, 1);
}

}  // namespace
