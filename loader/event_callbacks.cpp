// Runtime events forwarded to the managed scripts: USB connection, display
// brightness, sensor data and rotation data.
//
// The set and clear functions run on the managed scripts' thread; the
// handlers run on the runtime's threads and call the managed callback
// synchronously. Brightness, sensor and rotation callbacks are called while
// their kind's lock is held, so clearing (which nulls the callback under the
// same lock) waits for a running callback and no callback of a kind starts
// after its clearing returned. No function holds two locks, and no runtime
// slot is called while a lock is held (a runtime may well wait for its own
// event threads inside a registration or clear slot).
//
// The locks are statically initialised and never destroyed (see
// loader/mutex_guard.h): a second registration, a clearing without
// registration and a handler racing with a clearing all find a live lock.
#include "kavroxr/api/event_callbacks.h"

#include <atomic>
#include <thread>

#include "kavroxr/runtime_api.h"
#include "loader/log.h"
#include "loader/mutex_guard.h"
#include "loader/runtime_table.h"
#include "loader/shared_global.h"

extern "C" {
KAVRO_EXPORT KavroUsbStatusCallback notifyCSharpUsb = nullptr;
KAVRO_EXPORT KavroGlassBrightCallback notifyCSharpBright = nullptr;
KAVRO_EXPORT KavroSensorCallback notifyCSharpSensor = nullptr;
KAVRO_EXPORT KavroRotationCallback notifyCSharpRotation = nullptr;

KAVRO_EXPORT pthread_mutex_t mutexBright = PTHREAD_MUTEX_INITIALIZER;
KAVRO_EXPORT pthread_mutex_t mutexSensor = PTHREAD_MUTEX_INITIALIZER;
KAVRO_EXPORT pthread_mutex_t mutexRotation = PTHREAD_MUTEX_INITIALIZER;
}

namespace {

using kavro::LoadShared;
using kavro::PthreadMutexGuard;
using kavro::StoreShared;
namespace rt = kavro::rt;

// USB events are not serialised: two runtime threads may run the USB callback
// at once, so there is no USB lock. Clearing still must not return while a
// handler that read the callback before the clearing is calling it (the
// managed side may release the callback once clearing returns).
//
// Handlers count themselves in flight under the current clearing epoch
// before they read the callback; a clearing nulls the callback, opens a new
// epoch and waits until no handler of the old epoch is in flight. Handlers
// arriving meanwhile count under the new epoch, so a steady stream of events
// cannot hold a clearing up. A handler whose epoch changed while it counted
// itself counts again under the new one, so the next clearing waits for it.
// Every access is sequentially consistent: either a handler reads the
// callback after the clearing's null, or the clearing sees it counted.
std::atomic<uint32_t> g_usb_epoch{0};
std::atomic<int> g_usb_in_flight[2] = {};
// Whether this thread is inside a USB handler. A USB callback that clears its
// own kind does not wait: two USB callbacks clearing at once would otherwise
// wait for each other.
thread_local bool t_in_usb_handler = false;

class UsbHandlerInFlight {
 public:
  UsbHandlerInFlight() : outer_(t_in_usb_handler) {
    for (;;) {
      const uint32_t epoch = g_usb_epoch.load(std::memory_order_seq_cst);
      count_ = &g_usb_in_flight[epoch & 1u];
      count_->fetch_add(1, std::memory_order_seq_cst);
      if (g_usb_epoch.load(std::memory_order_seq_cst) == epoch) break;
      count_->fetch_sub(1, std::memory_order_seq_cst);
    }
    t_in_usb_handler = true;
  }
  ~UsbHandlerInFlight() {
    t_in_usb_handler = outer_;
    count_->fetch_sub(1, std::memory_order_seq_cst);
  }
  UsbHandlerInFlight(const UsbHandlerInFlight&) = delete;
  UsbHandlerInFlight& operator=(const UsbHandlerInFlight&) = delete;

 private:
  std::atomic<int>* count_ = nullptr;
  const bool outer_;
};

// Called after the callback was nulled.
void WaitForUsbHandlersInFlight() {
  if (t_in_usb_handler) return;
  const uint32_t old_epoch = g_usb_epoch.fetch_add(1, std::memory_order_seq_cst);
  const std::atomic<int>& old_count = g_usb_in_flight[old_epoch & 1u];
  while (old_count.load(std::memory_order_seq_cst) > 0) std::this_thread::yield();
}

// Nulls a locked kind's callback under its lock: returns once a running
// callback of the kind has finished, and no later handler finds the callback.
template <typename Callback>
void ClearUnderLock(Callback& global, pthread_mutex_t& lock) {
  PthreadMutexGuard hold(lock);
  StoreShared(global, nullptr);
}

// A sensor or rotation event: nothing registered means the lock is not
// touched; otherwise the callback as read under the lock (none if it was
// cleared meanwhile) gets the values unchanged and in order.
template <typename Callback, typename... Values>
void DeliverUnderLock(const Callback& global, pthread_mutex_t& lock, Values... values) {
  if (LoadShared(global) == nullptr) return;
  PthreadMutexGuard hold(lock);
  if (const Callback callback = LoadShared(global)) callback(values...);
}

}  // namespace

extern "C" {

void setOnUsbStatusUpdate(KavroUsbStatusCallback callback) {
  KAVRO_LOGI("setOnUsbStatusUpdate");
  StoreShared<__ATOMIC_SEQ_CST>(notifyCSharpUsb, callback);
  rt::Call<&RuntimeApi::setOnUsbStatusUpdate>(&onUsbStatusUpdate, nullptr);
}

void clearOnUsbStatusUpdate(void) {
  KAVRO_LOGI("clearOnUsbStatusUpdate");
  StoreShared<__ATOMIC_SEQ_CST>(notifyCSharpUsb, nullptr);
  WaitForUsbHandlersInFlight();
}

void setOnGlassBrightUpdate(KavroGlassBrightCallback callback) {
  KAVRO_LOGI("setOnGlassBrightUpdate");
  StoreShared(notifyCSharpBright, callback);
  rt::Call<&RuntimeApi::setOnGlassBrightUpdate>(&onGlassBrightUpdate, nullptr);
}

void clearOnGlassBrightUpdate(void) {
  KAVRO_LOGI("clearOnGlassBrightUpdate");
  // Without the runtime's clear slot its handler stays registered, and so
  // does the managed callback.
  if (!rt::Call<&RuntimeApi::clearOnGlassBrightUpdate>()) return;
  ClearUnderLock(notifyCSharpBright, mutexBright);
}

void setOnSensorUpdate(KavroSensorCallback callback) {
  KAVRO_LOGI("setOnSensorUpdate");
  StoreShared(notifyCSharpSensor, callback);
  // One runtime registration serves sensor and rotation events.
  rt::Call<&RuntimeApi::setOnSensorUpdate>(&onSensorUpdate, &onRotationUpdate, nullptr);
}

void clearOnSensorUpdate(void) {
  KAVRO_LOGI("clearOnSensorUpdate");
  if (!rt::Call<&RuntimeApi::clearOnSensorUpdate>()) return;
  ClearUnderLock(notifyCSharpSensor, mutexSensor);
}

void setOnRotationUpdate(KavroRotationCallback callback) {
  KAVRO_LOGI("setOnRotationUpdate");
  StoreShared(notifyCSharpRotation, callback);
}

void clearOnRotationUpdate(void) {
  KAVRO_LOGI("clearOnRotationUpdate");
  ClearUnderLock(notifyCSharpRotation, mutexRotation);
}

void onUsbStatusUpdate(int32_t status, void* /*user_data*/) {
  KAVRO_LOGE("onUsbStatusUpdate-%d", status);
  UsbHandlerInFlight in_flight;
  const KavroUsbStatusCallback callback = LoadShared<__ATOMIC_SEQ_CST>(notifyCSharpUsb);
  if (callback == nullptr) return;
  KAVRO_LOGE("call notifyCSharpUsb");
  callback(status == 1);
}

void onGlassBrightUpdate(int32_t brightness, void* /*user_data*/) {
  KAVRO_LOGI("onGlassBrightUpdate-%d", brightness);
  if (LoadShared(notifyCSharpBright) == nullptr) return;
  PthreadMutexGuard hold(mutexBright);
  KAVRO_LOGI("call notifyCSharpBright");
  if (const KavroGlassBrightCallback callback = LoadShared(notifyCSharpBright)) {
    callback(brightness);
  }
}

void onSensorUpdate(void* a, void* b, void* c, void* d, void* /*user_data*/) {
  DeliverUnderLock(notifyCSharpSensor, mutexSensor, a, b, c, d);
}

void onRotationUpdate(void* a, void* b, void* c, void* /*user_data*/) {
  DeliverUnderLock(notifyCSharpRotation, mutexRotation, a, b, c);
}

}  // extern "C"
