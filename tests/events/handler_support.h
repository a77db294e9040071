// Helpers for tests that play the runtime: installing its table, the handler
// the library handed to a registration slot, firing an event of each kind,
// and whether a handler returns while a lock is held.
#ifndef KAVRO_TESTS_EVENTS_HANDLER_SUPPORT_H
#define KAVRO_TESTS_EVENTS_HANDLER_SUPPORT_H

#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "kavroxr/api/runtime_loader.h"
#include "kavroxr/loader_api.h"
#include "tests/runtime/recording_runtime.h"

namespace events_test {

// Installs a fresh table from the recording runtime as the library's runtime
// table. Like the library's own tables, the replaced ones are never freed; a
// call under way may still use one. They stay reachable from here.
inline void InstallFreshTable() {
  static auto* const installed = new std::vector<RuntimeApi*>();
  installed->push_back(recrt::MakeTable());
  runtimeApi = installed->back();
}

// The handler passed as argument arg of the latest call of a registration
// slot; null when the slot was not called.
template <typename Handler>
Handler RegisteredHandler(int slot, std::size_t arg = 0) {
  const std::vector<recrt::Call> calls = recrt::CallsTo(slot);
  if (calls.empty() || calls.back().args.size() <= arg) return nullptr;
  return reinterpret_cast<Handler>(const_cast<void*>(calls.back().args[arg].p));
}

// The event kinds, camera frames included.
enum Kind { kUsb, kBright, kSensor, kRotation, kCamera, kKinds };

// The frames Fire delivers: a zeroed NV21 picture of this size.
inline constexpr uint16_t kFrameWidth = 16;
inline constexpr uint16_t kFrameHeight = 8;
inline constexpr uint32_t kFrameNv21Size = kFrameWidth * kFrameHeight * 3 / 2;

// One event of the kind, as the runtime delivers it, on the calling thread.
inline void Fire(Kind kind) {
  static uint8_t frame[kFrameNv21Size] = {};
  switch (kind) {
    case kUsb:
      return onUsbStatusUpdate(1, nullptr);
    case kBright:
      return onGlassBrightUpdate(5, nullptr);
    case kSensor:
      return onSensorUpdate(nullptr, nullptr, nullptr, nullptr, nullptr);
    case kRotation:
      return onRotationUpdate(nullptr, nullptr, nullptr, nullptr);
    default:
      return onCameraDataUpdate(frame, kFrameNv21Size, kFrameWidth, kFrameHeight, 0, nullptr);
  }
}

// Holds lock on this thread and runs fire on another; true when fire
// finished anyway, i.e. it never waited for the lock.
inline bool FinishesWhileLockIsHeld(pthread_mutex_t& lock, const std::function<void()>& fire) {
  pthread_mutex_lock(&lock);
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread runtime_thread([&] {
    fire();
    done.set_value();
  });
  const bool finished_in_time =
      finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  pthread_mutex_unlock(&lock);
  runtime_thread.join();
  return finished_in_time;
}

// Whether this thread could take the lock right now (it is released again).
inline bool IsFree(pthread_mutex_t& lock) {
  if (pthread_mutex_trylock(&lock) != 0) return false;
  pthread_mutex_unlock(&lock);
  return true;
}

}  // namespace events_test

#endif  // KAVRO_TESTS_EVENTS_HANDLER_SUPPORT_H
