// Runtime events forwarded to the managed scripts: USB connection, display
// brightness, sensor data and rotation data.
//
// The set and clear functions run on the managed scripts' thread, or inside
// a managed callback; the handlers run on the runtime's threads and call the
// managed callback synchronously. Brightness, sensor and rotation callbacks
// are called while their kind's lock is held, so a clearing from outside
// every handler (which nulls the callback under the same lock) waits for a
// running callback and no callback of a kind starts after its clearing
// returned. A set or clear made inside a handler neither waits nor takes a
// lock (see loader/handler_scope.h): a clearing then drops the callback at
// once, and a callback that another thread had already read may still run
// once more. No function holds two locks, and no function calls a runtime
// slot while it holds a lock (a runtime may well wait for its own event
// threads inside a registration or clear slot). A set or clear made inside a
// handler calls the slot from the runtime's own event thread, as the managed
// callback asked: at once inside the USB handler, which holds no lock, and
// once the handler has released its lock inside the others
// (loader/deferred_slot_calls.h).
//
// The locks are statically initialised and never destroyed (see
// base/mutex_guard.h): a second registration, a clearing without
// registration and a handler racing with a clearing all find a live lock.
//
// Ordering. A set function stores the managed callback with release and a
// handler loads it with acquire (its first test, and again under the lock),
// so a handler on a runtime thread that finds a callback also finds what the
// managed side prepared before registering it. The USB callback has no lock
// and is a store-then-load place instead: a clearing nulls it and then looks
// at the handlers counted inside, a handler counts itself inside and then
// loads it; one of the two must see the other's store, so the USB callback's
// accesses and the count's are all sequentially consistent
// (base/inside_counter.h).
#include "kavroxr/api/event_callbacks.h"

#include "base/inside_counter.h"
#include "base/log.h"
#include "base/mutex_guard.h"
#include "base/shared_global.h"
#include "kavroxr/runtime_api.h"
#include "loader/deferred_slot_calls.h"
#include "loader/handler_scope.h"
#include "loader/slot_call.h"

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

using kavro::CallSlotOutsideLocks;
using kavro::HandlerScope;
using kavro::IsInsideHandler;
using kavro::kAcquire;
using kavro::kRelease;
using kavro::kSeqCst;
using kavro::LoadShared;
using kavro::PthreadMutexGuard;
using kavro::StoreShared;
namespace rt = kavro::rt;

// USB events are not serialised: two runtime threads may run the USB callback
// at once, so there is no USB lock. Clearing from outside every handler still
// must not return while a handler that read the callback before the clearing
// is calling it (the managed side may release the callback once clearing
// returns): handlers count themselves inside before they read the callback,
// and a clearing nulls it and then waits for those inside.
kavro::InsideCounter g_usb_handlers;

// Nulls a locked kind's callback. From outside every handler this happens
// under the kind's lock: it returns once a running callback of the kind has
// finished, and no later handler finds the callback. Inside a handler the
// lock may be held by a handler waiting for this thread, or by this thread
// itself, so the callback is dropped without it.
template <typename Callback>
void DropLockedKind(Callback& global, pthread_mutex_t& lock) {
  if (IsInsideHandler()) {
    StoreShared<kRelease>(global, nullptr);
    return;
  }
  PthreadMutexGuard hold(lock);
  StoreShared<kRelease>(global, nullptr);
}

// Clears a kind the runtime unregisters through ClearSlot: the slot is
// called, then the callback dropped. Without the slot the runtime's handler
// stays registered, and so does the managed callback. Inside a locked
// handler the callback is dropped at once and the slot called once the
// handler has released its lock.
template <auto ClearSlot, typename Callback>
void ClearLockedKind(Callback& global, pthread_mutex_t& lock) {
  if (kavro::HoldsHandlerLock()) {
    if (rt::Get<ClearSlot>() == nullptr) return;
    DropLockedKind(global, lock);
    CallSlotOutsideLocks([] { rt::Call<ClearSlot>(); });
    return;
  }
  if (!rt::Call<ClearSlot>()) return;
  DropLockedKind(global, lock);
}

// A sensor or rotation event: nothing registered means the lock is not
// touched; otherwise the callback as read under the lock (none if it was
// cleared meanwhile) gets the values unchanged and in order.
template <typename Callback, typename... Values>
void DeliverUnderLock(const Callback& global, pthread_mutex_t& lock, Values... values) {
  if (LoadShared<kAcquire>(global) == nullptr) return;
  {
    PthreadMutexGuard hold(lock);
    if (const Callback callback = LoadShared<kAcquire>(global)) {
      HandlerScope inside(HandlerScope::kLockHeld);
      callback(values...);
    }
  }
  kavro::RunQueuedSlotCalls();
}

}  // namespace

extern "C" {

void setOnUsbStatusUpdate(KavroUsbStatusCallback callback) {
  KAVRO_LOGI("setOnUsbStatusUpdate");
  StoreShared<kSeqCst>(notifyCSharpUsb, callback);
  CallSlotOutsideLocks(
      [] { rt::Call<&RuntimeApi::setOnUsbStatusUpdate>(&onUsbStatusUpdate, nullptr); });
}

void clearOnUsbStatusUpdate(void) {
  KAVRO_LOGI("clearOnUsbStatusUpdate");
  StoreShared<kSeqCst>(notifyCSharpUsb, nullptr);
  if (!IsInsideHandler()) g_usb_handlers.WaitForThoseInside();
}

void setOnGlassBrightUpdate(KavroGlassBrightCallback callback) {
  KAVRO_LOGI("setOnGlassBrightUpdate");
  StoreShared<kRelease>(notifyCSharpBright, callback);
  CallSlotOutsideLocks(
      [] { rt::Call<&RuntimeApi::setOnGlassBrightUpdate>(&onGlassBrightUpdate, nullptr); });
}

void clearOnGlassBrightUpdate(void) {
  KAVRO_LOGI("clearOnGlassBrightUpdate");
  ClearLockedKind<&RuntimeApi::clearOnGlassBrightUpdate>(notifyCSharpBright, mutexBright);
}

void setOnSensorUpdate(KavroSensorCallback callback) {
  KAVRO_LOGI("setOnSensorUpdate");
  StoreShared<kRelease>(notifyCSharpSensor, callback);
  // One runtime registration serves sensor and rotation events.
  CallSlotOutsideLocks([] {
    rt::Call<&RuntimeApi::setOnSensorUpdate>(&onSensorUpdate, &onRotationUpdate, nullptr);
  });
}

void clearOnSensorUpdate(void) {
  KAVRO_LOGI("clearOnSensorUpdate");
  ClearLockedKind<&RuntimeApi::clearOnSensorUpdate>(notifyCSharpSensor, mutexSensor);
}

void setOnRotationUpdate(KavroRotationCallback callback) {
  KAVRO_LOGI("setOnRotationUpdate");
  StoreShared<kRelease>(notifyCSharpRotation, callback);
}

void clearOnRotationUpdate(void) {
  KAVRO_LOGI("clearOnRotationUpdate");
  DropLockedKind(notifyCSharpRotation, mutexRotation);
}

void onUsbStatusUpdate(int32_t status, void* /*user_data*/) {
  KAVRO_LOGE("onUsbStatusUpdate-%d", status);
  // A USB callback is inside a handler too: two USB callbacks clearing at
  // once must not wait for each other.
  const HandlerScope inside(HandlerScope::kNoLockHeld);
  const kavro::InsideCounter::Scope counted(g_usb_handlers);
  const KavroUsbStatusCallback callback = LoadShared<kSeqCst>(notifyCSharpUsb);
  if (callback == nullptr) return;
  KAVRO_LOGE("call notifyCSharpUsb");
  callback(status == 1);
}

void onGlassBrightUpdate(int32_t brightness, void* /*user_data*/) {
  KAVRO_LOGI("onGlassBrightUpdate-%d", brightness);
  if (LoadShared<kAcquire>(notifyCSharpBright) == nullptr) return;
  {
    PthreadMutexGuard hold(mutexBright);
    KAVRO_LOGI("call notifyCSharpBright");
    if (const KavroGlassBrightCallback callback = LoadShared<kAcquire>(notifyCSharpBright)) {
      HandlerScope inside(HandlerScope::kLockHeld);
      callback(brightness);
    }
  }
  kavro::RunQueuedSlotCalls();
}

void onSensorUpdate(void* a, void* b, void* c, void* d, void* /*user_data*/) {
  DeliverUnderLock(notifyCSharpSensor, mutexSensor, a, b, c, d);
}

void onRotationUpdate(void* a, void* b, void* c, void* /*user_data*/) {
  DeliverUnderLock(notifyCSharpRotation, mutexRotation, a, b, c);
}

}  // extern "C"
