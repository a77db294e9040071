// Hand tracking: the tracker's open flag and plain forwarding of every
// getter and setter. The buffer getters receive (buffer, hand) and hand the
// runtime (hand, buffer); the two rotation-all getters receive (buffer,
// hand, second) and hand it (hand, second, buffer).
#include "kavroxr/api/gesture_tracking.h"

#include "base/log.h"
#include "loader/deferred_slot_calls.h"
#include "loader/java_queries.h"
#include "loader/slot_call.h"
#include "loader/tracker_switch.h"

extern "C" {
// The tracker switch below is constructed with this flag's address, so both have to live as long
// as the library does. The definition sits in the extern "C" block, which keeps its name
// unmangled.
KAVRO_EXPORT bool isGestureTrackerInit = false;
}

namespace {

namespace rt = kavro::rt;

// The last two arguments are the lookup functions themselves, not their results, so neither slot
// has to be known when this object is constructed.
kavro::TrackerSwitch g_gesture_tracker(&isGestureTrackerInit,
                                       &rt::Get<&RuntimeApi::openGestureTracker>,
                                       &rt::Get<&RuntimeApi::closeGestureTracker>);

// The slot is a template argument, so each getter names its runtime entry at compile time. The
// result of the call is dropped: without the slot the buffer keeps what the caller had in it, and
// no error is reported. No size is passed either, so the caller must provide room for whatever the
// runtime writes.
template <auto Slot>
inline void ForwardBuffer(void* buffer, int32_t hand) {
  rt::Call<Slot>(hand, buffer);
}

// hand and second have the same type, so the compiler would accept them swapped; their order has
// to be kept by hand.
template <auto Slot>
inline void ForwardRotationAll(void* buffer, int32_t hand, int32_t second) {
  rt::Call<Slot>(hand, second, buffer);
}

}  // namespace

extern "C" {

void openGestureTracker(void) {
  // The state is read when the request is made, before any opening, so a request that ends up
  // queued logs the state from before it.
  KAVRO_LOGI("openGestureTracker-%d", g_gesture_tracker.IsOpen() ? 1 : 0);
  // The lambda captures nothing because SlotCall is a plain function pointer. Inside a locked
  // handler the opening is only queued, so the tracker may still be closed when this function
  // returns; an open followed by a close in one callback is carried out in that order.
  kavro::CallSlotOutsideLocks([] { g_gesture_tracker.Open(); });
}

void closeGestureTracker(void) {
  KAVRO_LOGI("closeGestureTracker-%d", g_gesture_tracker.IsOpen() ? 1 : 0);
  // Asked on every call: while the screen is off the tracker stays open.
  if (kavro::IsScreenOffPaused()) return;
  // The screen question has been answered by now and is not asked again when a queued close
  // finally runs.
  kavro::CallSlotOutsideLocks([] { g_gesture_tracker.Close(); });
}

// A runtime that cannot prepare is taken to see no hands.
int32_t getTrackingHandNum(void) {
  // Preparing comes before the count is read, and a failure here skips the second slot altogether.
  if (!rt::Call<&RuntimeApi::prepareTrackingHandNum>()) return 0;
  return rt::CallOr<&RuntimeApi::getTrackingHandNum>(0);
}

// In CallOr the leading 0 is the answer for a missing slot and is not passed on; the runtime
// receives only hand, unchecked. The getters below follow the same pattern.
int32_t getTrackingHandLrHand(int32_t hand) {
  return rt::CallOr<&RuntimeApi::getTrackingHandLrHand>(0, hand);
}

int32_t getTrackingHandOrientation(int32_t hand) {
  return rt::CallOr<&RuntimeApi::getTrackingHandOrientation>(0, hand);
}

int32_t getTrackingGestureType(int32_t hand) {
  return rt::CallOr<&RuntimeApi::getTrackingGestureType>(0, hand);
}

int32_t getTrackingHandCombineGestureType(int32_t hand) {
  return rt::CallOr<&RuntimeApi::getTrackingHandCombineGestureType>(0, hand);
}

int32_t getTrackingHandPinchState(int32_t hand) {
  return rt::CallOr<&RuntimeApi::getTrackingHandPinchState>(0, hand);
}

// A result of 0.0f can also mean that the slot is missing, so it does not prove a closed pinch.
float getTrackingHandPinchDistance(int32_t hand) {
  return rt::CallOr<&RuntimeApi::getTrackingHandPinchDistance>(0.0f, hand);
}

int32_t getTrackingHandVertsNum(void) {
  return rt::CallOr<&RuntimeApi::getTrackingHandVertsNum>(0);
}

int32_t getTrackingHandSkeletonNum(void) {
  return rt::CallOr<&RuntimeApi::getTrackingHandSkeletonNum>(0);
}

void getTrackingHandVertsNDC(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandVertsNDC>(buffer, hand);
}

void getTrackingHandVertsCAM(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandVertsCAM>(buffer, hand);
}

void getTrackingHandSkeletonNDC(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandSkeletonNDC>(buffer, hand);
}

void getTrackingHandSkeletonCAM(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandSkeletonCAM>(buffer, hand);
}

void getTrackingHandRootRotation(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandRootRotation>(buffer, hand);
}

void getTrackingHandRootRotationEuler(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandRootRotationEuler>(buffer, hand);
}

void getTrackingHandRootRotationAxisCAM(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandRootRotationAxisCAM>(buffer, hand);
}

void getTrackingHandStableAnchorPoint(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandStableAnchorPoint>(buffer, hand);
}

void getTrackingHandSkeletonRotationAll(void* buffer, int32_t hand, int32_t second) {
  ForwardRotationAll<&RuntimeApi::getTrackingHandSkeletonRotationAll>(buffer, hand, second);
}

// The _GLAxis getters have runtime slots of their own; no axes are converted here.
void getTrackingHandVertsCAM_GLAxis(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandVertsCAM_GLAxis>(buffer, hand);
}

void getTrackingHandSkeletonCAM_GLAxis(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandSkeletonCAM_GLAxis>(buffer, hand);
}

void getTrackingHandRootRotation_GLAxis(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandRootRotation_GLAxis>(buffer, hand);
}

void getTrackingHandRootRotationEuler_GLAxis(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandRootRotationEuler_GLAxis>(buffer, hand);
}

void getTrackingHandRootRotationAxisCAM_GLAxis(void* buffer, int32_t hand) {
  ForwardBuffer<&RuntimeApi::getTrackingHandRootRotationAxisCAM_GLAxis>(buffer, hand);
}

void getTrackingHandSkeletonRotationAll_GLAxis(void* buffer, int32_t hand, int32_t second) {
  ForwardRotationAll<&RuntimeApi::getTrackingHandSkeletonRotationAll_GLAxis>(buffer, hand, second);
}

// The setters call their slots directly, not through CallSlotOutsideLocks, so one used inside a
// managed callback reaches the runtime at once, even while the handler holds its lock.
void setUseDsp(int32_t value) {
  KAVRO_LOGI("setUseDsp");
  rt::Call<&RuntimeApi::setUseDsp>(value);
}

void setUseFishEyeDistort(int32_t value) {
  KAVRO_LOGI("setUseFishEyeDistort");
  rt::Call<&RuntimeApi::setUseFishEyeDistort>(value);
}

void setMaxHandNum(int32_t value) {
  KAVRO_LOGI("setMaxHandNum");
  rt::Call<&RuntimeApi::setMaxHandNum>(value);
}

void setGestureLogLevel(const char* level) {
  // The replacement text is for the log alone, since %s must not be given a null pointer; the
  // runtime still receives level unchanged, null included.
  KAVRO_LOGI("setGestureLogLevel-%s", level != nullptr ? level : "(null)");
  rt::Call<&RuntimeApi::setGestureLogLevel>(level);
}

void setUseSkeletonAdjustor(int32_t first, int32_t second) {
  KAVRO_LOGI("setUseSkeletonAdjustor-%d-%d", first, second);
  rt::Call<&RuntimeApi::setUseSkeletonAdjustor>(first, second);
}

void setPinchSensitivity(float first, float second) {
  KAVRO_LOGI("setPinchSensitivity-%f-%f", static_cast<double>(first), static_cast<double>(second));
  rt::Call<&RuntimeApi::setPinchSensitivity>(first, second);
}

int64_t getCurrentFrameTimeStamp(void) {
  // The braces give the fallback the 64-bit type of the timestamp, where a bare 0 would be an int.
  return rt::CallOr<&RuntimeApi::getCurrentFrameTimeStamp>(int64_t{0});
}

void getTrackingHandVelocity(void* /*buffer*/, int32_t /*hand*/) {}

int64_t getFinishProcessTimeStamp(void) { return 0; }

}  // extern "C"
