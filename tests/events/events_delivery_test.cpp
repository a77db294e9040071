// Runtime events reach the managed callbacks: USB, brightness, sensor and
// rotation, against a runtime that offers every slot. The test plays the
// runtime: it takes the handlers the library handed to the registration
// slots and calls them on threads of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/events/handler_support.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"

namespace {

using events_test::FinishesWhileLockIsHeld;
using events_test::IsFree;
using events_test::RegisteredHandler;
using testing::ElementsAre;
using testing::IsEmpty;

// Log levels as they appear in the expected rig::LogLine entries. The USB handler logs its events
// at the error level, while brightness logs at the info level, so the level is part of what the
// tests pin down.
constexpr int kInfo = 4;
constexpr int kError = 6;

// What the managed callbacks saw, in order. Each entry also notes whether the
// kind's lock was held during the call and whether it ran on the runtime's
// thread.
struct Seen {
  // Arguments of successive events, flattened: a USB or brightness event adds one entry, a
  // rotation event three and a sensor event four.
  std::vector<int64_t> values;
  // Both flags start true and can only drop to false, so they also hold when no callback ran. They
  // mean something only next to a check on values. For USB the lock flag is never examined,
  // because OnUsb passes no lock.
  bool lock_always_held = true;
  bool always_off_main_thread = true;
};
std::mutex g_seen_mutex;
// Nothing empties these between tests. The exact-list checks therefore need their test to be the
// first in the process to deliver that kind, and checks that may run later compare sizes instead.
Seen g_usb, g_bright, g_sensor, g_rotation;
std::thread::id g_main_thread;

// Runs inside the managed callback, on the thread that called the handler, so a free lock here
// means the library did not hold it for the call. g_seen_mutex is taken while the kind's lock is
// held; ValuesOf takes g_seen_mutex alone, so the two locks are not taken in opposite orders.
void Note(Seen& seen, std::vector<int64_t> values, pthread_mutex_t* lock) {
  std::lock_guard<std::mutex> hold(g_seen_mutex);
  seen.values.insert(seen.values.end(), values.begin(), values.end());
  if (lock != nullptr && IsFree(*lock)) seen.lock_always_held = false;
  if (std::this_thread::get_id() == g_main_thread) seen.always_off_main_thread = false;
}

// Reinterprets the pointer's bits as a signed number, so a word with the top bit set turns
// negative: UINT64_MAX is recorded as -1. The full 64-bit test values survive only where pointers
// are 64 bits wide.
int64_t Word(void* p) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)); }
void* AsWord(uint64_t v) { return reinterpret_cast<void*>(static_cast<uintptr_t>(v)); }

void OnUsb(bool connected) { Note(g_usb, {connected ? 1 : 0}, nullptr); }
void OnBright(int32_t brightness) { Note(g_bright, {brightness}, &mutexBright); }
void OnSensor(void* a, void* b, void* c, void* d) {
  Note(g_sensor, {Word(a), Word(b), Word(c), Word(d)}, &mutexSensor);
}
void OnRotation(void* a, void* b, void* c) {
  Note(g_rotation, {Word(a), Word(b), Word(c)}, &mutexRotation);
}

// Returns a copy made under g_seen_mutex, so the matchers work on a list that no callback can
// change meanwhile.
std::vector<int64_t> ValuesOf(const Seen& seen) {
  std::lock_guard<std::mutex> hold(g_seen_mutex);
  return seen.values;
}

class EventsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must be set before any handler runs, since Note compares each callback's thread with it.
    g_main_thread = std::this_thread::get_id();
    recrt::FillAll();
    events_test::InstallFreshTable();
  }
  // Resets the recorded calls and logs only. Registered callbacks and the Seen records carry over,
  // which is why tests clear what they register.
  void SetUp() override {
    recrt::ClearCalls();
    rig::ClearLogs();
  }
};

TEST_F(EventsTest, UsbStatusOneIsConnectedEveryOtherValueIsNot) {
  setOnUsbStatusUpdate(&OnUsb);
  EXPECT_EQ(notifyCSharpUsb, &OnUsb);
  const std::vector<recrt::Call> registrations = recrt::CallsTo(KAVRO_SLOT_setOnUsbStatusUpdate);
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].args.at(1).p, nullptr);  // user-data word
  // This is the library's own handler, not OnUsb: it takes an int32_t status and a user-data word,
  // and turns the status into the bool that OnUsb receives.
  const auto handler = RegisteredHandler<KavroUsbStatusHandler>(KAVRO_SLOT_setOnUsbStatusUpdate);
  ASSERT_NE(handler, nullptr);

  // Status 2 is the telling case: a plain nonzero test would report it as connected, but only 1
  // may give true.
  for (int32_t status : {1, 0, 2}) recrt::RunOnRuntimeThread([&] { handler(status, nullptr); });

  EXPECT_THAT(ValuesOf(g_usb), ElementsAre(1, 0, 0));
  EXPECT_TRUE(g_usb.always_off_main_thread);
  // Each event logs two lines in order, first the raw status and then the call. Status 2 therefore
  // still shows as 2 in the log, although the callback receives false.
  EXPECT_THAT(rig::LogsWithTag("loader_api"),
              ElementsAre(rig::LogLine{kInfo, "loader_api", "setOnUsbStatusUpdate"},
                          rig::LogLine{kError, "loader_api", "onUsbStatusUpdate-1"},
                          rig::LogLine{kError, "loader_api", "call notifyCSharpUsb"},
                          rig::LogLine{kError, "loader_api", "onUsbStatusUpdate-0"},
                          rig::LogLine{kError, "loader_api", "call notifyCSharpUsb"},
                          rig::LogLine{kError, "loader_api", "onUsbStatusUpdate-2"},
                          rig::LogLine{kError, "loader_api", "call notifyCSharpUsb"}));

  // Clearing does not tell the runtime; its later events are logged only.
  recrt::ClearCalls();
  rig::ClearLogs();
  clearOnUsbStatusUpdate();
  EXPECT_THAT(recrt::Calls(), IsEmpty());
  EXPECT_EQ(notifyCSharpUsb, nullptr);
  // The runtime still holds the handler after the clearing, so a late event must find the null
  // callback and stop after its first log line, leaving the three recorded values as they were.
  recrt::RunOnRuntimeThread([&] { handler(1, nullptr); });
  EXPECT_THAT(ValuesOf(g_usb), ElementsAre(1, 0, 0));
  EXPECT_THAT(rig::LogsWithTag("loader_api"),
              ElementsAre(rig::LogLine{kInfo, "loader_api", "clearOnUsbStatusUpdate"},
                          rig::LogLine{kError, "loader_api", "onUsbStatusUpdate-1"}));
}

TEST_F(EventsTest, BrightnessValuesArriveUnchangedInOrderUnderTheLock) {
  setOnGlassBrightUpdate(&OnBright);
  const auto handler =
      RegisteredHandler<KavroGlassBrightHandler>(KAVRO_SLOT_setOnGlassBrightUpdate);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(recrt::CallsTo(KAVRO_SLOT_setOnGlassBrightUpdate).at(0).args.at(1).p, nullptr);

  // The extremes and a negative value show that nothing is clamped to a brightness range or
  // narrowed on the way.
  const std::vector<int32_t> sent = {0, 255, -7, INT32_MAX, INT32_MIN, 42};
  // One thread sends all the values, so their order of arrival is defined and can be checked
  // exactly.
  recrt::RunOnRuntimeThread([&] {
    for (int32_t b : sent) handler(b, nullptr);
  });
  EXPECT_THAT(ValuesOf(g_bright), ElementsAre(0, 255, -7, INT32_MAX, INT32_MIN, 42));
  EXPECT_TRUE(g_bright.lock_always_held);
  EXPECT_TRUE(g_bright.always_off_main_thread);
  EXPECT_TRUE(IsFree(mutexBright));
  EXPECT_EQ(rig::CountLog(kInfo, "loader_api", "setOnGlassBrightUpdate"), 1);
  // The doubled dash is the separator followed by the minus sign of -7.
  EXPECT_EQ(rig::CountLog(kInfo, "loader_api", "onGlassBrightUpdate--7"), 1);
  EXPECT_EQ(rig::CountLog(kInfo, "loader_api", "call notifyCSharpBright"), 6);

  rig::ClearLogs();
  clearOnGlassBrightUpdate();
  // Unlike USB, brightness has a clear slot in the runtime, and the clearing must call it once as
  // well as drop the callback.
  EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_clearOnGlassBrightUpdate), 1);
  EXPECT_EQ(notifyCSharpBright, nullptr);
  // A late event is logged and dropped without the lock.
  EXPECT_TRUE(FinishesWhileLockIsHeld(mutexBright, [&] { handler(9, nullptr); }));
  EXPECT_EQ(ValuesOf(g_bright).size(), sent.size());
  EXPECT_THAT(rig::LogTexts(), ElementsAre("clearOnGlassBrightUpdate", "onGlassBrightUpdate-9"));
}

TEST_F(EventsTest, SensorWordsArriveUnchangedInOrderAndUnlogged) {
  setOnSensorUpdate(&OnSensor);
  const std::vector<recrt::Call> registrations = recrt::CallsTo(KAVRO_SLOT_setOnSensorUpdate);
  ASSERT_EQ(registrations.size(), 1u);
  // One registration carries two handlers, sensor first and rotation second, followed by the
  // user-data word.
  ASSERT_EQ(registrations[0].args.size(), 3u);
  EXPECT_NE(registrations[0].args[0].p, nullptr);
  EXPECT_NE(registrations[0].args[1].p, nullptr);
  EXPECT_EQ(registrations[0].args[2].p, nullptr);
  const auto handler = RegisteredHandler<KavroSensorHandler>(KAVRO_SLOT_setOnSensorUpdate, 0);

  rig::ClearLogs();
  recrt::RunOnRuntimeThread([&] {
    handler(AsWord(0x8000000000000001u), AsWord(UINT64_MAX), nullptr, AsWord(0x1234), nullptr);
    handler(AsWord(5), AsWord(6), AsWord(7), AsWord(8), AsWord(0xdead));  // user data unread
  });
  // Each event adds its four words in parameter order. Read as signed, 0x8000000000000001 is
  // INT64_MIN + 1 and UINT64_MAX is -1; the null pointer arrives as 0.
  EXPECT_THAT(ValuesOf(g_sensor), ElementsAre(INT64_MIN + 1, -1, 0, 0x1234, 5, 6, 7, 8));
  EXPECT_TRUE(g_sensor.lock_always_held);
  EXPECT_TRUE(g_sensor.always_off_main_thread);
  // The logs were emptied after the registration, so this covers the two deliveries alone.
  EXPECT_THAT(rig::LogTexts(), IsEmpty());

  clearOnSensorUpdate();
  EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_clearOnSensorUpdate), 1);
  EXPECT_EQ(notifyCSharpSensor, nullptr);
  // With the callback gone, the handler has to return while mutexSensor is held elsewhere; if it
  // tried to take the lock first, it could not finish.
  EXPECT_TRUE(FinishesWhileLockIsHeld(
      mutexSensor, [&] { handler(AsWord(1), AsWord(2), AsWord(3), AsWord(4), nullptr); }));
  EXPECT_EQ(ValuesOf(g_sensor).size(), 8u);
}

TEST_F(EventsTest, RotationReachesManagedCodeOnlyThroughTheSensorRegistration) {
  // Storing the rotation callback tells the runtime nothing, so no rotation
  // event can arrive yet.
  setOnRotationUpdate(&OnRotation);
  EXPECT_EQ(notifyCSharpRotation, &OnRotation);
  EXPECT_THAT(recrt::Calls(), IsEmpty());
  EXPECT_THAT(rig::LogTexts(), ElementsAre("setOnRotationUpdate"));

  // This call hands the runtime the rotation handler too, at argument 1, which is how the callback
  // stored above becomes reachable.
  setOnSensorUpdate(&OnSensor);
  const auto rotation = RegisteredHandler<KavroRotationHandler>(KAVRO_SLOT_setOnSensorUpdate, 1);
  ASSERT_NE(rotation, nullptr);
  // Earlier tests may have left sensor values behind, so the later check compares with this count
  // and not with zero.
  const size_t sensor_values = ValuesOf(g_sensor).size();
  recrt::RunOnRuntimeThread([&] {
    rotation(AsWord(UINT64_MAX - 1), AsWord(0), AsWord(77), nullptr);
    rotation(AsWord(1), AsWord(2), AsWord(3), nullptr);
  });
  EXPECT_THAT(ValuesOf(g_rotation), ElementsAre(-2, 0, 77, 1, 2, 3));
  EXPECT_TRUE(g_rotation.lock_always_held);
  EXPECT_EQ(ValuesOf(g_sensor).size(), sensor_values);  // rotation is not a sensor event

  // Clearing rotation does not tell the runtime; its handler then finds no
  // callback and does not touch the lock.
  recrt::ClearCalls();
  clearOnRotationUpdate();
  EXPECT_THAT(recrt::Calls(), IsEmpty());
  EXPECT_EQ(notifyCSharpRotation, nullptr);
  EXPECT_TRUE(FinishesWhileLockIsHeld(mutexRotation,
                                      [&] { rotation(AsWord(4), AsWord(5), AsWord(6), nullptr); }));
  EXPECT_EQ(ValuesOf(g_rotation).size(), 6u);
  // The sensor callback was registered only to obtain the rotation handler; dropping it keeps it
  // from staying set for the next test.
  clearOnSensorUpdate();
}

// The locks live as long as the library: repeated registrations, repeated
// clearings and clearings before any registration all leave working locks
// and working delivery.
TEST_F(EventsTest, RepeatedRegistrationsAndClearingsKeepLocksAndDeliveryWorking) {
  // When this test runs alone, these clearings come before any registration in the process.
  clearOnRotationUpdate();
  clearOnRotationUpdate();
  clearOnGlassBrightUpdate();
  clearOnSensorUpdate();
  clearOnSensorUpdate();
  clearOnUsbStatusUpdate();
  EXPECT_TRUE(IsFree(mutexBright) && IsFree(mutexSensor) && IsFree(mutexRotation));

  setOnGlassBrightUpdate(&OnBright);
  setOnGlassBrightUpdate(&OnBright);
  setOnSensorUpdate(&OnSensor);
  setOnSensorUpdate(&OnSensor);
  setOnRotationUpdate(&OnRotation);
  setOnRotationUpdate(&OnRotation);
  setOnUsbStatusUpdate(&OnUsb);
  const auto bright = RegisteredHandler<KavroGlassBrightHandler>(KAVRO_SLOT_setOnGlassBrightUpdate);
  const auto sensor = RegisteredHandler<KavroSensorHandler>(KAVRO_SLOT_setOnSensorUpdate, 0);
  const auto rotation = RegisteredHandler<KavroRotationHandler>(KAVRO_SLOT_setOnSensorUpdate, 1);
  const auto usb = RegisteredHandler<KavroUsbStatusHandler>(KAVRO_SLOT_setOnUsbStatusUpdate);
  // Baselines in the order brightness, sensor, rotation, USB; the indexes used below follow it.
  const size_t before[] = {ValuesOf(g_bright).size(), ValuesOf(g_sensor).size(),
                           ValuesOf(g_rotation).size(), ValuesOf(g_usb).size()};
  // Sends one event of each kind through handlers fetched once, so the same handlers can be fired
  // again after the clearings, as a runtime with late events would.
  const auto fire_all = [&] {
    recrt::RunOnRuntimeThread([&] {
      bright(3, nullptr);
      sensor(AsWord(1), AsWord(2), AsWord(3), AsWord(4), nullptr);
      rotation(AsWord(1), AsWord(2), AsWord(3), nullptr);
      usb(1, nullptr);
    });
  };
  fire_all();
  // Registering twice must not deliver twice: one event adds one brightness value, not two. The
  // other kinds likewise grow by a single event's worth, four, three and one.
  EXPECT_EQ(ValuesOf(g_bright).size(), before[0] + 1);
  EXPECT_EQ(ValuesOf(g_sensor).size(), before[1] + 4);
  EXPECT_EQ(ValuesOf(g_rotation).size(), before[2] + 3);
  EXPECT_EQ(ValuesOf(g_usb).size(), before[3] + 1);

  clearOnGlassBrightUpdate();
  clearOnGlassBrightUpdate();
  clearOnSensorUpdate();
  clearOnSensorUpdate();
  clearOnRotationUpdate();
  clearOnRotationUpdate();
  clearOnUsbStatusUpdate();
  clearOnUsbStatusUpdate();
  // The sizes below repeat the previous expectations, so this second round must add nothing.
  fire_all();
  EXPECT_EQ(ValuesOf(g_bright).size(), before[0] + 1);
  EXPECT_EQ(ValuesOf(g_sensor).size(), before[1] + 4);
  EXPECT_EQ(ValuesOf(g_rotation).size(), before[2] + 3);
  EXPECT_EQ(ValuesOf(g_usb).size(), before[3] + 1);
  EXPECT_TRUE(IsFree(mutexBright) && IsFree(mutexSensor) && IsFree(mutexRotation));
}

// Clearing a locked kind returns only after a callback of that kind that is
// already running has finished.
std::atomic<bool> g_callback_entered{false};
// Set by the hook on the runtime's clear slot, which tells the callback that the clearing has
// begun.
std::atomic<bool> g_clear_started{false};
std::atomic<bool> g_clear_returned{false};
// The callback's last look at g_clear_returned, taken while it is still running; true would mean
// the clearing did not wait.
std::atomic<bool> g_clear_returned_during_callback{false};

// Stays inside the callback until the clearing has begun, then leaves it 50 ms in which a clearing
// that does not wait would return and be noticed. This needs the library to call the clear slot
// before it waits for the callback; in the other order each side would wait for the other.
void SlowBright(int32_t) {
  g_callback_entered = true;
  while (!g_clear_started.load()) std::this_thread::yield();
  // The clearing is under way on the managed thread; it must wait for us.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g_clear_returned_during_callback = g_clear_returned.load();
}

TEST_F(EventsTest, ClearingWaitsForARunningCallbackOfItsKind) {
  recrt::SetHook(KAVRO_SLOT_clearOnGlassBrightUpdate, [](const std::vector<recrt::Arg>&) {
    g_clear_started = true;
    return recrt::Value{};
  });
  setOnGlassBrightUpdate(&SlowBright);
  const auto handler =
      RegisteredHandler<KavroGlassBrightHandler>(KAVRO_SLOT_setOnGlassBrightUpdate);
  // The handler needs a thread that runs alongside the test, because the clearing below has to
  // start while the callback is still inside.
  std::thread runtime_thread([&] { handler(1, nullptr); });
  while (!g_callback_entered.load()) std::this_thread::yield();
  clearOnGlassBrightUpdate();
  // Set only after the clearing has returned, so the callback can see true only if the clearing
  // came back before it finished.
  g_clear_returned = true;
  // Joining first ensures that the callback has stored its result before it is read.
  runtime_thread.join();
  EXPECT_FALSE(g_clear_returned_during_callback.load());
  recrt::SetHook(KAVRO_SLOT_clearOnGlassBrightUpdate, nullptr);
}

}  // namespace
