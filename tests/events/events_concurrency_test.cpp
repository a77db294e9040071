// Runtime threads fire every event kind and camera frames as fast as they can
// while the managed thread registers and clears each kind many times.
//
// For every kind: no callback runs after its clearing returned, and every
// event whose handler call lay wholly inside a registration (after the set
// function returned, before the clear function began) reaches the callback.
// Camera frames cycle through the three delivery forms; the ARGB and NV21
// forms may drop one frame per registration, the one that prepares.
//
// Each firing thread learns whether its own event was delivered through a
// thread-local note the callback leaves: callbacks run synchronously on the
// thread that called the handler.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/events/handler_support.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"

namespace {

using events_test::RegisteredHandler;

enum Kind { kUsb, kBright, kSensor, kRotation, kCamera, kKindCount };

constexpr int kRegistrationsPerKind = 1000;
constexpr int kFiringThreads = 4;
constexpr uint16_t kFrameWidth = 32;
constexpr uint16_t kFrameHeight = 24;
constexpr uint32_t kFrameSize = kFrameWidth * kFrameHeight * 3 / 2;  // exactly the NV21 size
constexpr uint32_t kArgbSize = kFrameWidth * kFrameHeight * 4;
constexpr uint8_t kCameraForms[] = {KAVRO_CAMERA_DATA_DIRECT, KAVRO_CAMERA_DATA_ARGB,
                                    KAVRO_CAMERA_DATA_NV21};

struct KindState {
  // Odd while registered: raised after the set function returned and again
  // before the clear function begins.
  std::atomic<uint32_t> window{0};
  // True from before the set function until the clear function returned.
  std::atomic<bool> registered{false};
  std::atomic<int64_t> late_callbacks{0};
  std::atomic<int64_t> events_inside{0};
  std::atomic<int64_t> missed{0};  // inside a registration, not delivered
  std::atomic<int64_t> bad_arguments{0};
};
std::array<KindState, kKindCount> g_kinds;

// Camera events inside a registration that went undelivered,
// per registration, so that the preparing frame can be allowed for.
std::array<std::atomic<int64_t>, kRegistrationsPerKind> g_camera_missed{};

// The token of the latest event a callback received on this thread.
thread_local std::array<uint64_t, kKindCount> t_delivered{};

void Received(Kind kind, uint64_t token) {
  if (!g_kinds[kind].registered.load()) g_kinds[kind].late_callbacks++;
  t_delivered[kind] = token;
}

void* AsWord(uint64_t v) { return reinterpret_cast<void*>(static_cast<uintptr_t>(v)); }
uint64_t FromWord(void* p) { return reinterpret_cast<uintptr_t>(p); }

void OnUsb(bool connected) { Received(kUsb, connected ? 1 : 2); }
void OnBright(int32_t brightness) { Received(kBright, static_cast<uint32_t>(brightness)); }
void OnSensor(void* a, void* b, void* c, void* d) {
  if (FromWord(b) != ~FromWord(a) || FromWord(c) != 3 || FromWord(d) != 4) {
    g_kinds[kSensor].bad_arguments++;
  }
  Received(kSensor, FromWord(a));
}
void OnRotation(void* a, void* b, void* c) {
  if (FromWord(b) != ~FromWord(a) || FromWord(c) != 3) g_kinds[kRotation].bad_arguments++;
  Received(kRotation, FromWord(a));
}
void OnFrame(uint8_t* data, uint32_t size, int32_t width, int32_t height, int64_t value) {
  // Runs under mutexCamera, so the delivery state may be read here.
  const uint32_t expected_size = cameraDataType == KAVRO_CAMERA_DATA_ARGB ? kArgbSize : kFrameSize;
  if (data == nullptr || size != expected_size || width != kFrameWidth || height != kFrameHeight) {
    g_kinds[kCamera].bad_arguments++;
  } else {
    // Touch both ends: a freed or short buffer shows under the sanitizers.
    volatile uint8_t first = data[0];
    volatile uint8_t last = data[size - 1];
    (void)first;
    (void)last;
  }
  Received(kCamera, static_cast<uint64_t>(value));
}

struct Handlers {
  KavroUsbStatusHandler usb;
  KavroGlassBrightHandler bright;
  KavroSensorHandler sensor;
  KavroRotationHandler rotation;
  KavroCameraDataHandler camera;
};

void Register(Kind kind, int round) {
  switch (kind) {
    case kUsb:
      setOnUsbStatusUpdate(&OnUsb);
      break;
    case kBright:
      setOnGlassBrightUpdate(&OnBright);
      break;
    case kSensor:
      setOnSensorUpdate(&OnSensor);
      break;
    case kRotation:
      setOnRotationUpdate(&OnRotation);
      break;
    case kCamera:
      setOnCameraDataUpdate(&OnFrame, kCameraForms[round % 3]);
      break;
    default:
      break;
  }
}

void Clear(Kind kind) {
  switch (kind) {
    case kUsb:
      clearOnUsbStatusUpdate();
      break;
    case kBright:
      clearOnGlassBrightUpdate();
      break;
    case kSensor:
      clearOnSensorUpdate();
      break;
    case kRotation:
      clearOnRotationUpdate();
      break;
    case kCamera:
      clearOnCameraDataUpdate();
      break;
    default:
      break;
  }
}

// Calls the kind's handler with a fresh token; returns the token the
// callback must have noted if it was delivered.
uint64_t Fire(const Handlers& h, Kind kind, uint64_t serial, uint8_t* frame) {
  switch (kind) {
    case kUsb: {
      const int32_t status = (serial & 1) ? 1 : 0;
      h.usb(status, nullptr);
      return status == 1 ? 1 : 2;
    }
    case kBright: {
      const uint32_t token = static_cast<uint32_t>(serial) | 1u;
      h.bright(static_cast<int32_t>(token), nullptr);
      return token;
    }
    case kSensor:
      h.sensor(AsWord(serial), AsWord(~serial), AsWord(3), AsWord(4), nullptr);
      return serial;
    case kRotation:
      h.rotation(AsWord(serial), AsWord(~serial), AsWord(3), nullptr);
      return serial;
    case kCamera:
      h.camera(frame, kFrameSize, kFrameWidth, kFrameHeight, static_cast<int64_t>(serial), nullptr);
      return serial;
    default:
      return 0;
  }
}

void FireUntil(const Handlers& handlers, int thread_index, const std::atomic<bool>& stop) {
  std::vector<uint8_t> frame(kFrameSize, static_cast<uint8_t>(thread_index * 40));
  uint64_t serial = static_cast<uint64_t>(thread_index + 1) << 48;
  while (!stop.load()) {
    for (int k = 0; k < kKindCount; ++k) {
      const Kind kind = static_cast<Kind>(k);
      KindState& state = g_kinds[kind];
      ++serial;
      const uint32_t window_before = state.window.load();
      t_delivered[kind] = 0;
      const uint64_t token = Fire(handlers, kind, serial, frame.data());
      const uint32_t window_after = state.window.load();
      if (window_before != window_after || (window_before & 1u) == 0) continue;
      const bool delivered = t_delivered[kind] == token;
      if (kind == kCamera) {
        const uint32_t round = window_before / 2;
        if (!delivered) g_camera_missed[round]++;
      } else if (!delivered) {
        state.missed++;
      }
      state.events_inside++;
    }
  }
}

Handlers RegisteredHandlers() {
  recrt::ClearCalls();
  Register(kUsb, 0);
  Register(kBright, 0);
  Register(kSensor, 0);
  Register(kCamera, 0);
  Handlers h{};
  h.usb = RegisteredHandler<KavroUsbStatusHandler>(KAVRO_SLOT_setOnUsbStatusUpdate);
  h.bright = RegisteredHandler<KavroGlassBrightHandler>(KAVRO_SLOT_setOnGlassBrightUpdate);
  h.sensor = RegisteredHandler<KavroSensorHandler>(KAVRO_SLOT_setOnSensorUpdate, 0);
  h.rotation = RegisteredHandler<KavroRotationHandler>(KAVRO_SLOT_setOnSensorUpdate, 1);
  h.camera = RegisteredHandler<KavroCameraDataHandler>(KAVRO_SLOT_setOnCameraDataUpdate);
  for (int k = 0; k < kKindCount; ++k) Clear(static_cast<Kind>(k));
  return h;
}

// Waits until every kind saw a few events inside its current registration,
// or a while has passed (the counts are checked at the end).
void LetEventsArrive(const std::array<int64_t, kKindCount>& inside_before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int k = 0; k < kKindCount; ++k) {
    while (g_kinds[k].events_inside.load() < inside_before[k] + 2 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }
}

TEST(EventsConcurrency, RegistrationsAndClearingsRaceWithEventsOfEveryKind) {
  recrt::FillAll();
  events_test::InstallFreshTable();
  const Handlers handlers = RegisteredHandlers();
  ASSERT_TRUE(handlers.usb && handlers.bright && handlers.sensor && handlers.rotation &&
              handlers.camera);

  std::atomic<bool> stop{false};
  std::vector<std::thread> runtime_threads;
  for (int t = 0; t < kFiringThreads; ++t) {
    runtime_threads.emplace_back(FireUntil, std::cref(handlers), t, std::cref(stop));
  }

  for (int round = 0; round < kRegistrationsPerKind; ++round) {
    std::array<int64_t, kKindCount> inside_before{};
    for (int k = 0; k < kKindCount; ++k) {
      inside_before[k] = g_kinds[k].events_inside.load();
      g_kinds[k].registered = true;
      Register(static_cast<Kind>(k), round);
      g_kinds[k].window++;
    }
    LetEventsArrive(inside_before);
    for (int k = 0; k < kKindCount; ++k) {
      g_kinds[k].window++;
      Clear(static_cast<Kind>(k));
      g_kinds[k].registered = false;
    }
    rig::ClearLogs();  // the USB and brightness handlers log every event
  }
  stop = true;
  for (std::thread& t : runtime_threads) t.join();

  const char* names[] = {"usb", "brightness", "sensor", "rotation", "camera"};
  for (int k = 0; k < kKindCount; ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(g_kinds[k].late_callbacks.load(), 0);
    EXPECT_EQ(g_kinds[k].missed.load(), 0);
    EXPECT_EQ(g_kinds[k].bad_arguments.load(), 0);
    EXPECT_GT(g_kinds[k].events_inside.load(), 0);
  }
  for (int round = 0; round < kRegistrationsPerKind; ++round) {
    SCOPED_TRACE(testing::Message()
                 << "camera registration " << round << ", form " << int{kCameraForms[round % 3]});
    // The ARGB and NV21 forms use one frame to prepare.
    const int64_t allowed = kCameraForms[round % 3] == KAVRO_CAMERA_DATA_DIRECT ? 0 : 1;
    EXPECT_LE(g_camera_missed[round].load(), allowed);
  }
  EXPECT_EQ(cameraData, nullptr);
  EXPECT_EQ(cameraDataNv21, nullptr);
  EXPECT_FALSE(sendDataDirect);
}

}  // namespace
