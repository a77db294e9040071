// The event handlers against a runtime that calls them from many threads at
// once, before any registration, after each clearing, and with any
// user-data word. Callbacks of the locked kinds never overlap, none runs
// after its clearing returned, and every value arrives unchanged.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/hostile/hostile_runtime.h"
#include "tests/rig/log_capture.h"

namespace {

constexpr int kThreads = 8;
constexpr int kEventsPerThread = 500;

// A user-data word the library must never read: reading through it faults.
void* const kPoisonUserData = reinterpret_cast<void*>(uintptr_t{0x8});

// Per kind: calls so far, callbacks running right now, the most seen at once.
struct Observed {
  std::atomic<int> calls{0};
  std::atomic<int> running{0};
  std::atomic<int> most_at_once{0};
  std::atomic<bool> value_mismatch{false};

  void Enter() {
    const int now = running.fetch_add(1) + 1;
    int most = most_at_once.load();
    while (now > most && !most_at_once.compare_exchange_weak(most, now)) {
    }
    calls.fetch_add(1);
  }
  void Leave() { running.fetch_sub(1); }
};

Observed g_usb, g_bright, g_sensor, g_rotation;

void OnUsb(bool connected) {
  g_usb.Enter();
  (void)connected;
  g_usb.Leave();
}
void OnBright(int32_t brightness) {
  g_bright.Enter();
  if (brightness < 0 || brightness >= kThreads * kEventsPerThread) g_bright.value_mismatch = true;
  std::this_thread::yield();  // widen the window another callback would need
  g_bright.Leave();
}
void OnSensor(void* a, void* b, void* c, void* d) {
  g_sensor.Enter();
  const auto base = reinterpret_cast<uintptr_t>(a);
  if (reinterpret_cast<uintptr_t>(b) != base + 1 || reinterpret_cast<uintptr_t>(c) != base + 2 ||
      reinterpret_cast<uintptr_t>(d) != base + 3) {
    g_sensor.value_mismatch = true;
  }
  g_sensor.Leave();
}
void OnRotation(void* a, void* b, void* c) {
  g_rotation.Enter();
  const auto base = reinterpret_cast<uintptr_t>(a);
  if (reinterpret_cast<uintptr_t>(b) != ~base || reinterpret_cast<uintptr_t>(c) != base * 3) {
    g_rotation.value_mismatch = true;
  }
  g_rotation.Leave();
}

void* Word(uintptr_t value) { return reinterpret_cast<void*>(value); }

// Runs fire(thread, event) on kThreads threads at once.
template <typename Fire>
void FromManyThreads(Fire fire) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int e = 0; e < kEventsPerThread; ++e) fire(t, e);
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
}

void FireEveryKind(int t, int e) {
  const uintptr_t base = uintptr_t(t) << 32 | uintptr_t(e) << 4;
  onUsbStatusUpdate(e % 3, e % 2 ? kPoisonUserData : nullptr);
  onGlassBrightUpdate(t * kEventsPerThread + e, kPoisonUserData);
  onSensorUpdate(Word(base), Word(base + 1), Word(base + 2), Word(base + 3), kPoisonUserData);
  onRotationUpdate(Word(base), Word(~base), Word(base * 3), nullptr);
}

TEST(HostileHandlers, EventsBeforeAnyRegistrationAreDropped) {
  hostile::Install();
  FromManyThreads(FireEveryKind);
  EXPECT_EQ(g_usb.calls + g_bright.calls + g_sensor.calls + g_rotation.calls, 0);
  // Clearing what was never registered, twice over.
  for (int i = 0; i < 2; ++i) {
    clearOnUsbStatusUpdate();
    clearOnGlassBrightUpdate();
    clearOnSensorUpdate();
    clearOnRotationUpdate();
  }
}

TEST(HostileHandlers, ManyThreadsAtOnceReachEachCallbackWithItsValues) {
  // Registered twice without clearing: the second registration replaces the
  // first and the locks stay usable.
  for (int i = 0; i < 2; ++i) {
    setOnUsbStatusUpdate(&OnUsb);
    setOnGlassBrightUpdate(&OnBright);
    setOnSensorUpdate(&OnSensor);
    setOnRotationUpdate(&OnRotation);
  }
  ASSERT_EQ(hostile::UsbHandler(), &onUsbStatusUpdate);
  ASSERT_EQ(hostile::RotationHandler(), &onRotationUpdate);
  FromManyThreads(FireEveryKind);
  const int events = kThreads * kEventsPerThread;
  EXPECT_EQ(g_usb.calls, events);
  EXPECT_EQ(g_bright.calls, events);
  EXPECT_EQ(g_sensor.calls, events);
  EXPECT_EQ(g_rotation.calls, events);
  // Callbacks of a locked kind never overlap.
  EXPECT_EQ(g_bright.most_at_once, 1);
  EXPECT_EQ(g_sensor.most_at_once, 1);
  EXPECT_EQ(g_rotation.most_at_once, 1);
  EXPECT_FALSE(g_bright.value_mismatch);
  EXPECT_FALSE(g_sensor.value_mismatch);
  EXPECT_FALSE(g_rotation.value_mismatch);
}

TEST(HostileHandlers, NoCallbackAfterItsClearing) {
  clearOnUsbStatusUpdate();
  clearOnGlassBrightUpdate();
  clearOnSensorUpdate();
  clearOnRotationUpdate();
  const int before = g_usb.calls + g_bright.calls + g_sensor.calls + g_rotation.calls;
  rig::ClearLogs();
  // The hostile runtime keeps calling the handlers it was given.
  FromManyThreads(FireEveryKind);
  EXPECT_EQ(g_usb.calls + g_bright.calls + g_sensor.calls + g_rotation.calls, before);
  EXPECT_EQ(rig::CountLog(6, "loader_api", "call notifyCSharpUsb"), 0);
  EXPECT_EQ(rig::CountLog(4, "loader_api", "call notifyCSharpBright"), 0);
}

}  // namespace
