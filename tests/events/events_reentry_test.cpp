// Managed callbacks that set or clear callbacks: of their own kind, of
// another kind while a callback of that kind clears theirs, and while other
// threads hold the event locks. Inside a handler, a set or a clear neither
// waits nor takes a lock another handler may hold; from outside every
// handler, a clear still returns only once no callback of its kind runs.
//
// Each scenario that could deadlock runs under a watchdog, which ends the
// process with a message when it never finishes.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/events/handler_support.h"
#include "tests/rig/log_capture.h"
#include "tests/rig/watchdog.h"
#include "tests/runtime/recording_runtime.h"

namespace {

using events_test::IsFree;

using events_test::Fire;
using events_test::kBright;
using events_test::kCamera;
using events_test::Kind;
using events_test::kKinds;
using events_test::kRotation;
using events_test::kSensor;
using events_test::kUsb;

const char* const kNames[kKinds] = {"Usb", "Bright", "Sensor", "Rotation", "Camera"};

constexpr uint8_t kArgb = KAVRO_CAMERA_DATA_ARGB;
constexpr uint8_t kNv21 = KAVRO_CAMERA_DATA_NV21;

// What each kind's callback does when it runs, for how many more runs, and
// how often it ran. Plans are written only while no handler runs.
std::array<std::function<void()>, kKinds> g_plan;
std::array<std::atomic<int>, kKinds> g_plan_runs{};
std::array<std::atomic<int>, kKinds> g_calls{};
std::atomic<int> g_other_camera_calls{0};

void Plan(Kind kind, std::function<void()> plan, int runs = 1) {
  g_plan[kind] = std::move(plan);
  g_plan_runs[kind] = runs;
}

void Ran(Kind kind) {
  g_calls[kind]++;
  if (g_plan_runs[kind].fetch_sub(1) > 0) g_plan[kind]();
}
void OnUsb(bool) { Ran(kUsb); }
void OnBright(int32_t) { Ran(kBright); }
void OnSensor(void*, void*, void*, void*) { Ran(kSensor); }
void OnRotation(void*, void*, void*) { Ran(kRotation); }
void OnFrame(uint8_t*, uint32_t, int32_t, int32_t, int64_t) { Ran(kCamera); }
void OnOtherFrame(uint8_t*, uint32_t size, int32_t, int32_t, int64_t) {
  if (size == events_test::kFrameNv21Size) g_other_camera_calls++;
}

void Set(Kind kind) {
  switch (kind) {
    case kUsb:
      return setOnUsbStatusUpdate(&OnUsb);
    case kBright:
      return setOnGlassBrightUpdate(&OnBright);
    case kSensor:
      return setOnSensorUpdate(&OnSensor);
    case kRotation:
      return setOnRotationUpdate(&OnRotation);
    default:
      return setOnCameraDataUpdate(&OnFrame, kArgb);
  }
}

void Clear(Kind kind) {
  switch (kind) {
    case kUsb:
      return clearOnUsbStatusUpdate();
    case kBright:
      return clearOnGlassBrightUpdate();
    case kSensor:
      return clearOnSensorUpdate();
    case kRotation:
      return clearOnRotationUpdate();
    default:
      return clearOnCameraDataUpdate();
  }
}

// Read as the library writes them: atomically, since a callback on another
// thread may be clearing them.
template <typename Callback>
bool IsNonNull(const Callback& global) {
  return __atomic_load_n(&global, __ATOMIC_ACQUIRE) != nullptr;
}

bool IsSet(Kind kind) {
  switch (kind) {
    case kUsb:
      return IsNonNull(notifyCSharpUsb);
    case kBright:
      return IsNonNull(notifyCSharpBright);
    case kSensor:
      return IsNonNull(notifyCSharpSensor);
    case kRotation:
      return IsNonNull(notifyCSharpRotation);
    default:
      return IsNonNull(notifyCSharpCamera);
  }
}

// The clear slot the runtime has for a kind, or -1.
int ClearSlot(Kind kind) {
  if (kind == kBright) return KAVRO_SLOT_clearOnGlassBrightUpdate;
  if (kind == kSensor) return KAVRO_SLOT_clearOnSensorUpdate;
  return -1;
}

// Lets two callbacks running on different threads meet, so that each makes
// its call while the other is still inside its own callback. Gives up after
// a while rather than waiting for ever for a callback that never came.
class Meeting {
 public:
  void Arrive() {
    arrived_++;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (arrived_.load() < 2 && std::chrono::steady_clock::now() < end) {
      std::this_thread::yield();
    }
    met_ = arrived_.load() >= 2;
  }
  bool met() const { return met_; }

 private:
  std::atomic<int> arrived_{0};
  std::atomic<bool> met_{false};
};

class EventsReentryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    recrt::FillAll();
    events_test::InstallFreshTable();
  }
  void SetUp() override {
    for (int k = 0; k < kKinds; ++k) Plan(static_cast<Kind>(k), nullptr, 0);
    for (int k = 0; k < kKinds; ++k) Clear(static_cast<Kind>(k));
    for (auto& calls : g_calls) calls = 0;
    g_other_camera_calls = 0;
    recrt::ClearCalls();
  }
  void TearDown() override {
    for (int k = 0; k < kKinds; ++k) Clear(static_cast<Kind>(k));
    for (int k = 0; k < kKinds; ++k) Plan(static_cast<Kind>(k), nullptr, 0);
    rig::ClearLogs();
  }

  // Registers the kinds; the camera in ARGB form, with one frame fired so
  // that its work buffers exist.
  static void SetAll(std::initializer_list<Kind> kinds) {
    for (Kind kind : kinds) {
      Set(kind);
      if (kind == kCamera) {
        Fire(kCamera);
        ASSERT_NE(cameraData, nullptr);
        ASSERT_NE(cameraDataNv21, nullptr);
      }
    }
    for (auto& calls : g_calls) calls = 0;
    recrt::ClearCalls();
  }
};

// Two callbacks running at once, each clearing (or registering) the other's
// kind: before the mend each waited for the other for ever.
struct Crossed {
  const char* name;
  Kind first;
  bool first_sets;  // the first kind's callback registers the second kind
  Kind second;      // the second kind's callback clears the first kind
};

void PrintTo(const Crossed& c, std::ostream* os) { *os << c.name; }

class CrossedCalls : public EventsReentryTest, public testing::WithParamInterface<Crossed> {};

TEST_P(CrossedCalls, BothCallbacksReturn) {
  const Crossed& c = GetParam();
  const bool same_kind = c.first == c.second;
  // Both kinds registered; a set of the second kind registers it afresh.
  SetAll({c.first, c.second});
  const bool camera_prepared = cameraData != nullptr;

  Meeting meeting;
  std::atomic<bool> dropped_at_once{true};
  Plan(
      c.first,
      [&] {
        meeting.Arrive();
        if (c.first_sets) {
          Set(c.second);
        } else {
          Clear(c.second);
          if (IsSet(c.second)) dropped_at_once = false;
        }
      },
      same_kind ? 2 : 1);
  if (!same_kind) {
    Plan(c.second, [&] {
      meeting.Arrive();
      Clear(c.first);
      if (IsSet(c.first)) dropped_at_once = false;
    });
  }
  {
    rig::Watchdog watchdog(std::string(c.name) + ": two callbacks setting and clearing");
    std::thread a([&] { Fire(c.first); });
    std::thread b([&] { Fire(c.second); });
    a.join();
    b.join();
  }
  EXPECT_TRUE(meeting.met());
  EXPECT_TRUE(dropped_at_once.load());
  EXPECT_FALSE(IsSet(c.first));
  EXPECT_EQ(IsSet(c.second), c.first_sets);
  for (Kind kind : {c.first, c.second}) {
    if (ClearSlot(kind) >= 0 && !IsSet(kind)) {
      EXPECT_EQ(recrt::CountCalls(ClearSlot(kind)), 1) << kNames[kind];
    }
  }
  // A cleared kind's later events reach nothing. The camera buffers that a
  // clear dropped inside a handler are freed under mutexCamera by the frame
  // in delivery, or at the latest by the next frame.
  const int before = g_calls[c.first];
  Fire(c.first);
  if (!IsSet(kCamera)) Fire(kCamera);
  EXPECT_EQ(g_calls[c.first], before);
  if (camera_prepared && !IsSet(kCamera)) {
    EXPECT_EQ(cameraData, nullptr);
    EXPECT_EQ(cameraDataNv21, nullptr);
  }
  EXPECT_TRUE(IsFree(mutexBright) && IsFree(mutexSensor) && IsFree(mutexRotation) &&
              IsFree(mutexCamera));
}

const Crossed kCrossed[] = {
    {"TwoUsbCallbacksClearUsb", kUsb, false, kUsb},
    {"SensorClearsUsbWhileUsbClearsSensor", kSensor, false, kUsb},
    {"BrightClearsSensorWhileSensorClearsBright", kBright, false, kSensor},
    {"RotationClearsSensorWhileSensorClearsRotation", kRotation, false, kSensor},
    {"SensorClearsCameraWhileCameraClearsSensor", kSensor, false, kCamera},
    {"CameraClearsUsbWhileUsbClearsCamera", kCamera, false, kUsb},
    {"BrightSetsCameraWhileCameraClearsBright", kBright, true, kCamera},
    {"CameraSetsSensorWhileSensorClearsCamera", kCamera, true, kSensor},
};

INSTANTIATE_TEST_SUITE_P(Pairs, CrossedCalls, testing::ValuesIn(kCrossed),
                         [](const testing::TestParamInfo<Crossed>& info) {
                           return std::string(info.param.name);
                         });

// A callback that clears its own kind returns; the callback is dropped at
// once, the runtime's clear slot is still called, and no later event of the
// kind reaches it.
class OwnKind : public EventsReentryTest, public testing::WithParamInterface<Kind> {};

TEST_P(OwnKind, ACallbackClearingItsOwnKindReturns) {
  const Kind kind = GetParam();
  SetAll({kind});
  std::atomic<bool> dropped_at_once{false};
  Plan(kind, [&] {
    Clear(kind);
    dropped_at_once = !IsSet(kind);
  });
  {
    rig::Watchdog watchdog(kNames[kind] + std::string(" callback clearing its own kind"));
    recrt::RunOnRuntimeThread([&] { Fire(kind); });
  }
  EXPECT_EQ(g_calls[kind], 1);
  EXPECT_TRUE(dropped_at_once.load());
  if (ClearSlot(kind) >= 0) {
    EXPECT_EQ(recrt::CountCalls(ClearSlot(kind)), 1);
  }
  if (kind == kCamera) {
    // Freed under mutexCamera once the frame in delivery had been delivered.
    EXPECT_EQ(cameraData, nullptr);
    EXPECT_EQ(cameraDataNv21, nullptr);
  }
  recrt::RunOnRuntimeThread([&] { Fire(kind); });
  EXPECT_EQ(g_calls[kind], 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OwnKind,
                         testing::Values(kUsb, kBright, kSensor, kRotation, kCamera),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return std::string(kNames[info.param]);
                         });

// A frame callback that registers another callback in another form: the
// frame after it prepares for the new form, and the new callback receives
// the frames after that.
TEST_F(EventsReentryTest, AFrameCallbackRegistersAnotherForm) {
  SetAll({kCamera});
  Plan(kCamera, [] { setOnCameraDataUpdate(&OnOtherFrame, kNv21); });
  {
    rig::Watchdog watchdog("frame callback registering the camera callback");
    recrt::RunOnRuntimeThread([] { Fire(kCamera); });
  }
  EXPECT_EQ(g_calls[kCamera], 1);
  EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_setOnCameraDataUpdate), 1);
  EXPECT_EQ(cameraDataType, kNv21);
  recrt::RunOnRuntimeThread([] { Fire(kCamera); });  // prepares: direct NV21
  EXPECT_EQ(g_other_camera_calls, 0);
  EXPECT_TRUE(sendDataDirect);
  EXPECT_EQ(cameraData, nullptr);
  recrt::RunOnRuntimeThread([] { Fire(kCamera); });
  EXPECT_EQ(g_other_camera_calls, 1);
  EXPECT_EQ(g_calls[kCamera], 1);
}

// Inside a handler every set and clear of every kind returns while another
// thread holds every lock that handler does not hold itself. Camera buffers
// dropped meanwhile are freed by the next frame, under mutexCamera.
TEST_F(EventsReentryTest, InsideAHandlerNoSetOrClearTakesAnotherHandlersLock) {
  for (const Kind inside : {kUsb, kSensor, kCamera}) {
    SCOPED_TRACE(kNames[inside]);
    SetAll({kUsb, kBright, kSensor, kRotation, kCamera});
    std::vector<pthread_mutex_t*> held = {&mutexBright, &mutexRotation};
    if (inside != kSensor) held.push_back(&mutexSensor);
    if (inside != kCamera) held.push_back(&mutexCamera);
    std::atomic<bool> all_returned{false};
    Plan(inside, [&] {
      for (int k = 0; k < kKinds; ++k) {
        Clear(static_cast<Kind>(k));
        Set(static_cast<Kind>(k));
        Clear(static_cast<Kind>(k));
      }
      all_returned = true;
    });
    for (pthread_mutex_t* lock : held) pthread_mutex_lock(lock);
    std::thread runtime_thread([&] { Fire(inside); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!all_returned.load() && std::chrono::steady_clock::now() < end) {
      std::this_thread::yield();
    }
    const bool buffers_kept_while_held = inside == kCamera || cameraData != nullptr;
    for (pthread_mutex_t* lock : held) pthread_mutex_unlock(lock);
    runtime_thread.join();
    EXPECT_TRUE(all_returned.load());
    EXPECT_TRUE(buffers_kept_while_held);  // no lock was taken to free them
    for (int k = 0; k < kKinds; ++k) EXPECT_FALSE(IsSet(static_cast<Kind>(k))) << kNames[k];
    Fire(kCamera);
    EXPECT_EQ(cameraData, nullptr);
    EXPECT_EQ(cameraDataNv21, nullptr);
    EXPECT_FALSE(sendDataDirect);
  }
}

// From outside every handler a clear returns only once a running callback of
// its kind has finished, also on a thread that has run handlers before.
class OutsideClear : public EventsReentryTest, public testing::WithParamInterface<Kind> {};

TEST_P(OutsideClear, WaitsForARunningCallbackOfItsKind) {
  const Kind kind = GetParam();
  SetAll({kind});
  Fire(kind);  // this thread has been inside a handler and left it
  std::atomic<bool> entered{false};
  std::atomic<bool> clear_returned{false};
  std::atomic<bool> clear_returned_during_callback{false};
  Plan(kind, [&] {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    clear_returned_during_callback = clear_returned.load();
  });
  std::thread runtime_thread([&] { Fire(kind); });
  while (!entered.load()) std::this_thread::yield();
  Clear(kind);
  clear_returned = true;
  runtime_thread.join();
  EXPECT_FALSE(clear_returned_during_callback.load());
  if (kind == kCamera) {
    EXPECT_EQ(cameraData, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutsideClear,
                         testing::Values(kUsb, kBright, kSensor, kRotation, kCamera),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return std::string(kNames[info.param]);
                         });

// Two clearings of USB from outside at once: both return only once the USB
// callback that was running when they began has returned.
TEST_F(EventsReentryTest, TwoUsbClearsAtOnceBothWaitForTheRunningCallback) {
  SetAll({kUsb});
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  Plan(kUsb, [&] {
    entered = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!release.load() && std::chrono::steady_clock::now() < end) {
      std::this_thread::yield();
    }
    finished = true;
  });
  rig::Watchdog watchdog("two USB clearings");
  std::thread runtime_thread([] { Fire(kUsb); });
  while (!entered.load()) std::this_thread::yield();
  std::atomic<bool> first_early{false};
  std::atomic<bool> second_early{false};
  std::thread first([&] {
    Clear(kUsb);
    first_early = !finished.load();
  });
  // The first clearing is waiting by now; the second begins while it waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::thread second([&] {
    Clear(kUsb);
    second_early = !finished.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  release = true;
  runtime_thread.join();
  first.join();
  second.join();
  EXPECT_FALSE(first_early.load());
  EXPECT_FALSE(second_early.load()) << "the second clearing returned while the callback ran";
}

}  // namespace
