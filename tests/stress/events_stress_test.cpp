// Runtime threads fire every event kind and camera frames as fast as they
// can while the managed thread registers and clears each kind thousands of
// times. Checked: nothing crashes, no callback of a kind runs after its
// clearing returned, callbacks of a locked kind never overlap, and every
// delivered frame is readable to the size it claims.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "hostile/hostile_runtime.h"
#include "kavroxr/loader_api.h"
#include "stress/stress_support.h"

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

void RuntimeThread(const std::atomic<bool>& running, int index) {
  std::vector<uint8_t> frames[std::size(kShapes)];
  for (std::size_t i = 0; i < std::size(kShapes); ++i) frames[i].assign(kShapes[i].size, 0x40);
  uint64_t n = static_cast<uint64_t>(index);
  while (running.load(std::memory_order_relaxed)) {
    ++n;
    void* word = reinterpret_cast<void*>(n);
    if (KavroUsbStatusHandler usb = hostile::UsbHandler()) usb(static_cast<int32_t>(n & 1), nullptr);
    if (KavroGlassBrightHandler bright = hostile::BrightHandler()) bright(50, nullptr);
    if (KavroSensorHandler sensor = hostile::SensorHandler()) sensor(word, word, word, word, nullptr);
    if (KavroRotationHandler rotation = hostile::RotationHandler()) rotation(word, word, word, nullptr);
    if (KavroCameraDataHandler camera = hostile::CameraHandler()) {
      const std::size_t which = n % std::size(kShapes);
      const Shape& shape = kShapes[which];
      camera(shape.size == 0 ? nullptr : frames[which].data(), shape.size, shape.width,
             shape.height, static_cast<int64_t>(n), nullptr);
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
  for (int i = 0; i < kRuntimeThreads; ++i) runtime.emplace_back(RuntimeThread, std::cref(running), i);

  stress::Budget budget(kCycles, 20s);
  uint8_t data_type = 0;
  while (budget.Next()) {
    Cycle(kUsb, [] { setOnUsbStatusUpdate(&OnUsb); }, [] { clearOnUsbStatusUpdate(); });
    Cycle(kBright, [] { setOnGlassBrightUpdate(&OnBright); }, [] { clearOnGlassBrightUpdate(); });
    // Rotation events flow only while the sensor registration is in place.
    g_kinds[kRotation].live.store(true);
    Cycle(kSensor, [] {
      setOnSensorUpdate(&OnSensor);
      setOnRotationUpdate(&OnRotation);
    }, [] { clearOnSensorUpdate(); });
    clearOnRotationUpdate();
    g_kinds[kRotation].live.store(false);
    data_type = static_cast<uint8_t>(data_type % 4 + 1);  // 1, 2, 3, 4 (none)
    Cycle(kCamera, [&] { setOnCameraDataUpdate(&OnFrame, data_type); },
          [] { clearOnCameraDataUpdate(); });
  }
  // Leave the last registration of each kind in place while events arrive.
  g_kinds[kBright].live.store(true);  // before the registration, as in Cycle
  setOnGlassBrightUpdate(&OnBright);
  std::this_thread::sleep_for(20ms);
  running = false;
  for (std::thread& thread : runtime) thread.join();

  std::printf("%lld cycles; callbacks: usb %lld, bright %lld, sensor %lld, rotation %lld, "
              "camera %lld\n",
              static_cast<long long>(budget.done()),
              static_cast<long long>(g_kinds[kUsb].calls.load()),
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

}  // namespace
