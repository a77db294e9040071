// Runtime threads fire every event kind and camera frames as fast as they
// can while the managed thread registers and clears each kind thousands of
// times. Checked: nothing crashes, no callback of a kind runs after its
// clearing returned, callbacks of a locked kind never overlap, and every
// delivered frame is readable to the size it claims. A second scenario has
// the callbacks themselves set and clear every kind meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/hostile/hostile_runtime.h"
#include "tests/rig/watchdog.h"
#include "tests/stress/stress_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRuntimeThreads = 4;
constexpr int kCycles = 20000;  // registrations and clearings of every kind

enum Kind { kUsb, kBright, kSensor, kRotation, kCamera, kKinds };

// Per kind: whether it is registered (set before the registration, cleared
// after the clearing returned), callbacks running now, and what went wrong.
struct KindState {
  std::atomic<bool> live{false};
  std::atomic<int> running{0};
  std::atomic<int64_t> calls{0};
  std::atomic<int> after_clearing{0};
  std::atomic<int> overlaps{0};
};
KindState g_kinds[kKinds];

// Marks a callback of a kind as running for its scope.
class InCallback {
 public:
  InCallback(Kind kind, bool locked) : state_(g_kinds[kind]) {
    if (!state_.live.load()) state_.after_clearing.fetch_add(1);
    if (state_.running.fetch_add(1) != 0 && locked) state_.overlaps.fetch_add(1);
    state_.calls.fetch_add(1, std::memory_order_relaxed);
  }
  ~InCallback() { state_.running.fetch_sub(1); }

 private:
  KindState& state_;
};

void OnUsb(bool) { InCallback in(kUsb, false); }
void OnBright(int32_t) { InCallback in(kBright, true); }
void OnSensor(void*, void*, void*, void*) { InCallback in(kSensor, true); }
void OnRotation(void*, void*, void*) { InCallback in(kRotation, true); }
void OnFrame(uint8_t* data, uint32_t size, int32_t, int32_t, int64_t) {
  InCallback in(kCamera, true);
  volatile uint8_t sink = 0;
  for (uint32_t i = 0; i < size; i += 61) sink = sink + data[i];  // every 61st: enough for ASan
  if (size > 0) sink = sink + data[size - 1];
}

// Frames of a few shapes, so that preparation, direct delivery, copies and
// conversions all happen while registrations come and go.
struct Shape {
  uint32_t size;
  uint16_t width;
  uint16_t height;
};
constexpr Shape kShapes[] = {{24, 4, 4}, {16, 4, 4}, {13, 3, 3}, {40, 4, 4}, {0, 2, 2}};

// The frame the runtime thread is delivering right now.
thread_local const uint8_t* t_frame = nullptr;

void RuntimeThread(const std::atomic<bool>& running, int index) {
  std::vector<uint8_t> frames[std::size(kShapes)];
  for (std::size_t i = 0; i < std::size(kShapes); ++i) frames[i].assign(kShapes[i].size, 0x40);
  uint64_t n = static_cast<uint64_t>(index);
  while (running.load(std::memory_order_relaxed)) {
    ++n;
    void* word = reinterpret_cast<void*>(n);
    if (KavroUsbStatusHandler usb = hostile::UsbHandler())
      usb(static_cast<int32_t>(n & 1), nullptr);
    if (KavroGlassBrightHandler bright = hostile::BrightHandler()) bright(50, nullptr);
    if (KavroSensorHandler sensor = hostile::SensorHandler())
      sensor(word, word, word, word, nullptr);
    if (KavroRotationHandler rotation = hostile::RotationHandler())
      rotation(word, word, word, nullptr);
    if (KavroCameraDataHandler camera = hostile::CameraHandler()) {
      const std::size_t which = n % std::size(kShapes);
      const Shape& shape = kShapes[which];
      t_frame = shape.size == 0 ? nullptr : frames[which].data();
      camera(const_cast<uint8_t*>(t_frame), shape.size, shape.width, shape.height,
             static_cast<int64_t>(n), nullptr);
    }
  }
}

template <typename Set, typename Clear>
void Cycle(Kind kind, Set set, Clear clear) {
  g_kinds[kind].live.store(true);
  set();
  std::this_thread::yield();
  clear();
  g_kinds[kind].live.store(false);
}

TEST(EventsStress, RegistrationsComeAndGoWhileEventsPourIn) {
  stress::DiscardLogs();
  hostile::Install();
  std::atomic<bool> running{true};
  std::vector<std::thread> runtime;
  for (int i = 0; i < kRuntimeThreads; ++i)
    runtime.emplace_back(RuntimeThread, std::cref(running), i);

  stress::Budget budget(kCycles, 20s);
  uint8_t data_type = 0;
  while (budget.Next()) {
    Cycle(
        kUsb, [] { setOnUsbStatusUpdate(&OnUsb); }, [] { clearOnUsbStatusUpdate(); });
    Cycle(
        kBright, [] { setOnGlassBrightUpdate(&OnBright); }, [] { clearOnGlassBrightUpdate(); });
    // Rotation events flow only while the sensor registration is in place.
    g_kinds[kRotation].live.store(true);
    Cycle(
        kSensor,
        [] {
          setOnSensorUpdate(&OnSensor);
          setOnRotationUpdate(&OnRotation);
        },
        [] { clearOnSensorUpdate(); });
    clearOnRotationUpdate();
    g_kinds[kRotation].live.store(false);
    data_type = static_cast<uint8_t>(data_type % 4 + 1);  // 1, 2, 3, 4 (none)
    Cycle(
        kCamera, [&] { setOnCameraDataUpdate(&OnFrame, data_type); },
        [] { clearOnCameraDataUpdate(); });
  }
  // Leave the last registration of each kind in place while events arrive.
  g_kinds[kBright].live.store(true);  // before the registration, as in Cycle
  setOnGlassBrightUpdate(&OnBright);
  std::this_thread::sleep_for(20ms);
  running = false;
  for (std::thread& thread : runtime) thread.join();

  std::printf(
      "%lld cycles; callbacks: usb %lld, bright %lld, sensor %lld, rotation %lld, "
      "camera %lld\n",
      static_cast<long long>(budget.done()), static_cast<long long>(g_kinds[kUsb].calls.load()),
      static_cast<long long>(g_kinds[kBright].calls.load()),
      static_cast<long long>(g_kinds[kSensor].calls.load()),
      static_cast<long long>(g_kinds[kRotation].calls.load()),
      static_cast<long long>(g_kinds[kCamera].calls.load()));
  EXPECT_GT(budget.done(), 0);
  for (int kind = 0; kind < kKinds; ++kind) {
    EXPECT_EQ(g_kinds[kind].after_clearing.load(), 0) << "kind " << kind;
    EXPECT_EQ(g_kinds[kind].overlaps.load(), 0) << "kind " << kind;
  }
  EXPECT_GT(g_kinds[kBright].calls.load(), 0);
  EXPECT_EQ(cameraData, nullptr);
  EXPECT_EQ(cameraDataNv21, nullptr);
  clearOnGlassBrightUpdate();
}

// Callbacks that set or clear a kind, chosen afresh at every call, while
// the managed thread does the same. Checked: nothing waits for ever, locked
// kinds still never overlap, and every frame delivered is either the
// runtime's frame or the work buffer of the form it was prepared for, with
// the size that form gives for the frame's width and height.
std::atomic<int> g_reentrant_overlaps[kKinds];
std::atomic<int> g_reentrant_running[kKinds];
std::atomic<int64_t> g_reentrant_calls{0};
std::atomic<int> g_bad_frames{0};

void SetOrClearSomething();

class InReentrantCallback {
 public:
  InReentrantCallback(Kind kind, bool locked) : kind_(kind) {
    if (g_reentrant_running[kind].fetch_add(1) != 0 && locked) g_reentrant_overlaps[kind]++;
    g_reentrant_calls.fetch_add(1, std::memory_order_relaxed);
    SetOrClearSomething();
  }
  ~InReentrantCallback() { g_reentrant_running[kind_].fetch_sub(1); }

 private:
  Kind kind_;
};

void OnUsbSetting(bool) { InReentrantCallback in(kUsb, false); }
void OnBrightSetting(int32_t) { InReentrantCallback in(kBright, true); }
void OnSensorSetting(void*, void*, void*, void*) { InReentrantCallback in(kSensor, true); }
void OnRotationSetting(void*, void*, void*) { InReentrantCallback in(kRotation, true); }
void OnFrameSetting(uint8_t* data, uint32_t size, int32_t width, int32_t height, int64_t) {
  // Runs under mutexCamera: the work buffers cannot change meanwhile.
  const uint32_t pixels = static_cast<uint32_t>(width * height);
  const bool fits =
      data == t_frame || (data == cameraData && data != nullptr && size == pixels * 4) ||
      (data == cameraDataNv21 && data != nullptr && size == static_cast<uint32_t>(pixels * 1.5));
  if (!fits) g_bad_frames++;
  volatile uint8_t sink = 0;
  if (data != nullptr && size > 0) sink = sink + data[0] + data[size - 1];
  InReentrantCallback in(kCamera, true);
}

void SetOrClear(uint32_t choice) {
  const Kind kind = static_cast<Kind>(choice % kKinds);
  const bool set = (choice / kKinds) % 2 == 0;
  switch (kind) {
    case kUsb:
      return set ? setOnUsbStatusUpdate(&OnUsbSetting) : clearOnUsbStatusUpdate();
    case kBright:
      return set ? setOnGlassBrightUpdate(&OnBrightSetting) : clearOnGlassBrightUpdate();
    case kSensor:
      return set ? setOnSensorUpdate(&OnSensorSetting) : clearOnSensorUpdate();
    case kRotation:
      return set ? setOnRotationUpdate(&OnRotationSetting) : clearOnRotationUpdate();
    default:
      return set ? setOnCameraDataUpdate(&OnFrameSetting, static_cast<uint8_t>(choice / 10 % 4))
                 : clearOnCameraDataUpdate();
  }
}

// Most callbacks only count; one in eight sets or clears a kind.
void SetOrClearSomething() {
  thread_local uint32_t state = 0x9e3779b9u;
  state = state * 1664525u + 1013904223u;
  if ((state >> 28) % 8 == 0) SetOrClear(state >> 8);
}

TEST(EventsStress, CallbacksSetAndClearEveryKindWhileEventsPourIn) {
  stress::DiscardLogs();
  hostile::Install();
  rig::Watchdog watchdog("callbacks setting and clearing every kind", 200s);
  for (uint32_t kind = 0; kind < kKinds; ++kind) SetOrClear(kind);  // registers every kind
  std::atomic<bool> running{true};
  std::vector<std::thread> runtime;
  for (int i = 0; i < kRuntimeThreads; ++i)
    runtime.emplace_back(RuntimeThread, std::cref(running), i);
  stress::Budget budget(5 * kCycles, 5s);
  uint32_t choice = 0;
  while (budget.Next()) {
    SetOrClear(choice += 7);
    std::this_thread::yield();
  }
  running = false;
  for (std::thread& thread : runtime) thread.join();
  for (uint32_t kind = 0; kind < kKinds; ++kind) SetOrClear(kKinds + kind);  // clears every kind

  std::printf("%lld managed calls, %lld callbacks\n", static_cast<long long>(budget.done()),
              static_cast<long long>(g_reentrant_calls.load()));
  EXPECT_GT(g_reentrant_calls.load(), 0);
  for (int kind = 0; kind < kKinds; ++kind) {
    EXPECT_EQ(g_reentrant_overlaps[kind].load(), 0) << "kind " << kind;
  }
  EXPECT_EQ(g_bad_frames.load(), 0);
  EXPECT_EQ(cameraData, nullptr);
  EXPECT_EQ(cameraDataNv21, nullptr);
}

}  // namespace
