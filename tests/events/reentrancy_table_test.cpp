// Every export a managed callback may call, from each kind of callback,
// against each way the runtime may behave in the slot the export reaches:
// answer at once, report an event on the calling thread, or wait for the
// runtime's own event thread to deliver one. None of these may deadlock.
//
// The registration and clear slots and the trackers' open and close slots
// may do all three; the library makes those calls while its thread holds no
// lock of the library, on the callback's thread, before the handler returns
// to the runtime. Every other slot a callback reaches runs with the kind's
// lock held and answers at once.
//
// A case that deadlocks ends the process through the watchdog.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/events/handler_support.h"
#include "tests/rig/log_capture.h"
#include "tests/rig/watchdog.h"
#include "tests/runtime/recording_runtime.h"

namespace {

using events_test::Fire;
using events_test::kBright;
using events_test::kCamera;
using events_test::Kind;
using events_test::kKinds;
using events_test::kRotation;
using events_test::kSensor;
using events_test::kUsb;

// Fires an event of one kind on a thread of its own and lets the callback it reaches call one
// export, or several. The callback goes through Ran, which runs g_action once; the export's slot
// is hooked to Behave, which notes the thread and the state of the locks and then answers, reports
// events or waits for EventThread. The fixture installs the hooks once, and Prepare resets the
// shared globals before each case, so behaviour, action and armed kind are set after it. The last
// two tests use the same parts for crossed registrations and for the order of several calls.
const char* const kKindNames[kKinds] = {"usb", "bright", "sensor", "rotation", "camera"};

// The values count up from 0 because the table test casts a loop index to this type and uses it to
// index kBehaviourNames, so both lists must keep the same order.
enum Behaviour { kAnswerAtOnce, kReportOnCallingThread, kWaitForEventThread };
const char* const kBehaviourNames[] = {"answers at once", "reports on the calling thread",
                                       "waits for the event thread"};

constexpr uint8_t kDirect = 3;

// The callback kind that acts next, once, and what it does.
std::atomic<int> g_armed{-1};
// Not atomic itself: it is assigned before g_armed is set and read only by the thread whose
// exchange on g_armed succeeded, which orders the two accesses.
std::function<void()> g_action;
// Set after the action has returned, so true means that it finished and not merely that it began.
std::atomic<bool> g_action_ran{false};
std::array<std::atomic<int>, kKinds> g_calls{};

// With g_armed at 2 (kSensor), a USB event compares 0 with 2 and is only counted; the first sensor
// event swaps 2 for -1 and runs the action. Disarming before the action matters, because the
// action may cause further events of the same kind, which would otherwise start it again.
void Ran(Kind kind) {
  g_calls[kind]++;
  // A copy, because a failed compare_exchange_strong overwrites its first argument with the value
  // it found.
  int armed = kind;
  if (g_armed.compare_exchange_strong(armed, -1)) {
    g_action();
    g_action_ran = true;
  }
}
// The callbacks drop their arguments; what counts here is which kind arrived and on which thread.
void OnUsb(bool) { Ran(kUsb); }
void OnBright(int32_t) { Ran(kBright); }
void OnSensor(void*, void*, void*, void*) { Ran(kSensor); }
void OnRotation(void*, void*, void*) { Ran(kRotation); }
void OnFrame(uint8_t*, uint32_t, int32_t, int32_t, int64_t) { Ran(kCamera); }

// Delivers on the calling thread in the order of Kind, and relies on kKinds being the last
// enumerator.
void FireEveryKind() {
  for (int k = 0; k < kKinds; ++k) Fire(static_cast<Kind>(k));
}

// Also puts the standard callbacks back after a test or an action that cleared or replaced some of
// them.
void SetEveryKind() {
  setOnUsbStatusUpdate(&OnUsb);
  setOnGlassBrightUpdate(&OnBright);
  setOnSensorUpdate(&OnSensor);
  setOnRotationUpdate(&OnRotation);
  setOnCameraDataUpdate(&OnFrame, kDirect);
}

// Tries each lock in turn and releases it before the next, so the answer holds only for the moment
// of the call. A lock that another thread holds briefly also gives false.
bool EveryLockIsFree() {
  return events_test::IsFree(mutexBright) && events_test::IsFree(mutexSensor) &&
         events_test::IsFree(mutexRotation) && events_test::IsFree(mutexCamera);
}

// The runtime's event thread: delivers one event of every kind when a slot
// asks it to, while the slot waits.
class EventThread {
 public:
  // The thread starts serving during construction and may reach its first wait before the
  // constructor has returned.
  EventThread() : thread_([this] { Serve(); }) {}
  ~EventThread() {
    {
      // Setting the flag under the mutex keeps the change from falling between the thread's test
      // of the condition and its going to sleep, where the notification would be lost.
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Each request takes a number and waits until that many rounds are done. With asked_ and done_
  // both 0, the first caller gets 1 and returns once done_ is 1; a second caller arriving
  // meanwhile gets 2 and waits for a round of its own. It must not be called from the event
  // thread, which would then wait for itself.
  void DeliverEveryKindAndWait() {
    std::unique_lock<std::mutex> hold(mutex_);
    const int64_t mine = ++asked_;
    // Callers and the event thread sleep on the same condition variable, so waking just one could
    // pick a thread whose condition is still false.
    changed_.notify_all();
    changed_.wait(hold, [&] { return done_ >= mine; });
  }

 private:
  // Runs one round for each request, even when several have piled up: with asked_ at 3 and done_
  // at 1 it goes round twice more before it sleeps.
  void Serve() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      changed_.wait(hold, [&] { return stop_ || asked_ > done_; });
      // Stopping comes before outstanding requests, so the object may be destroyed only when no
      // slot is waiting for a round.
      if (stop_) return;
      // The handlers run without the mutex. A slot called on another thread during the round can
      // then still lodge its request, and a handler that blocks does not block the counters too.
      hold.unlock();
      FireEveryKind();
      hold.lock();
      // Counted only after all the handlers have returned, so a slot that waits is really held up
      // by a handler that cannot finish.
      ++done_;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t asked_ = 0;
  int64_t done_ = 0;
  bool stop_ = false;
  // Members are initialised in the order of declaration, and the new thread uses the mutex, the
  // condition variable and the counters at once, so they have to exist before it.
  std::thread thread_;  // last
};

// Lives from SetUpTestSuite to TearDownTestSuite; kWaitForEventThread may be used only in between.
EventThread* g_event_thread = nullptr;
// Written by the test's thread and read by whichever thread calls a hooked slot.
std::atomic<Behaviour> g_behaviour{kAnswerAtOnce};

// What the slots that may do more than answer saw of their calls.
struct SlotCallSeen {
  // Compared with the thread that fired the event, which shows whether the library passed the call
  // on to some other thread.
  std::thread::id thread;
  // Taken on entry to the slot, before the behaviour runs handlers that take locks themselves.
  bool locks_free = false;
};
// Slots can be entered from two threads at once, as in the crossed registrations, so appending
// needs a lock.
std::mutex g_seen_mutex;
std::vector<SlotCallSeen> g_seen;

// Runs inside the slot call, so the library's caller stays in the slot until the reported events
// have been handled or the event thread has finished its round.
void Behave() {
  {
    // Released before the behaviour starts: a reported event can lead to another slot call, and
    // that call would block here if this thread still held the mutex.
    std::lock_guard<std::mutex> hold(g_seen_mutex);
    g_seen.push_back({std::this_thread::get_id(), EveryLockIsFree()});
  }
  switch (g_behaviour.load()) {
    case kAnswerAtOnce:
      return;
    case kReportOnCallingThread:
      return FireEveryKind();
    case kWaitForEventThread:
      return g_event_thread->DeliverEveryKindAndWait();
  }
}

// The slots a runtime may wait in: registration, clearing, opening and
// closing trackers.
const int kBehavingSlots[] = {
    KAVRO_SLOT_setOnUsbStatusUpdate,     KAVRO_SLOT_setOnGlassBrightUpdate,
    KAVRO_SLOT_clearOnGlassBrightUpdate, KAVRO_SLOT_setOnSensorUpdate,
    KAVRO_SLOT_clearOnSensorUpdate,      KAVRO_SLOT_setOnCameraDataUpdate,
    KAVRO_SLOT_openHeadTracker,          KAVRO_SLOT_closeHeadTracker,
    KAVRO_SLOT_openGestureTracker,       KAVRO_SLOT_closeGestureTracker,
    KAVRO_SLOT_openPhoneTracker,         KAVRO_SLOT_closePhoneTracker,
};

// The state an export is tried from: trackers closed for an open, open for a
// close; every callback registered.
enum Start { kTrackersClosed, kTrackersOpen };

struct Export {
  // Used only to describe the case in failure traces and to the watchdog.
  const char* name;
  std::function<void()> call;
  int slot;  // the slot it reaches, -1 for none
  // True tries the export against all three behaviours and checks what Behave saw; false tries
  // only the immediate answer. A slot marked true must also be listed in kBehavingSlots, or g_seen
  // stays empty and the case fails.
  bool may_behave;
  // Rows that leave this out start with the head and gesture trackers closed. Prepare does not
  // touch the phone tracker, so closePhoneTracker uses the default too and is still expected to
  // reach its slot.
  Start start = kTrackersClosed;
};

// The buffers are static so that the lambdas can use them without capturing anything, and so that
// they outlive this function when the table runs the calls later. Results are discarded, as the
// cases look at returning, locks and slot calls and not at values.
std::vector<Export> Exports() {
  static Position3f position;
  static Quaternion4f orientation;
  static RuntimePose pose;
  static int32_t dimen[2];
  static float values[16];
  static uint8_t hand_buffer[256];
  static std::string text;
  return {
      // Registration, clearing and the trackers: any behaviour.
      {"setOnUsbStatusUpdate", [] { setOnUsbStatusUpdate(&OnUsb); },
       KAVRO_SLOT_setOnUsbStatusUpdate, true},
      {"setOnGlassBrightUpdate", [] { setOnGlassBrightUpdate(&OnBright); },
       KAVRO_SLOT_setOnGlassBrightUpdate, true},
      {"clearOnGlassBrightUpdate", [] { clearOnGlassBrightUpdate(); },
       KAVRO_SLOT_clearOnGlassBrightUpdate, true},
      {"setOnSensorUpdate", [] { setOnSensorUpdate(&OnSensor); }, KAVRO_SLOT_setOnSensorUpdate,
       true},
      {"clearOnSensorUpdate", [] { clearOnSensorUpdate(); }, KAVRO_SLOT_clearOnSensorUpdate, true},
      {"setOnCameraDataUpdate", [] { setOnCameraDataUpdate(&OnFrame, kDirect); },
       KAVRO_SLOT_setOnCameraDataUpdate, true},
      {"openHeadTracker", [] { openHeadTracker(); }, KAVRO_SLOT_openHeadTracker, true},
      {"closeHeadTracker", [] { closeHeadTracker(); }, KAVRO_SLOT_closeHeadTracker, true,
       kTrackersOpen},
      {"openGestureTracker", [] { openGestureTracker(); }, KAVRO_SLOT_openGestureTracker, true},
      {"closeGestureTracker", [] { closeGestureTracker(); }, KAVRO_SLOT_closeGestureTracker, true,
       kTrackersOpen},
      {"openPhoneTracker", [] { openPhoneTracker(); }, KAVRO_SLOT_openPhoneTracker, true},
      {"closePhoneTracker", [] { closePhoneTracker(); }, KAVRO_SLOT_closePhoneTracker, true},
      // No slot at all.
      {"clearOnUsbStatusUpdate", [] { clearOnUsbStatusUpdate(); }, -1, false},
      {"setOnRotationUpdate", [] { setOnRotationUpdate(&OnRotation); }, -1, false},
      {"clearOnRotationUpdate", [] { clearOnRotationUpdate(); }, -1, false},
      {"clearOnCameraDataUpdate", [] { clearOnCameraDataUpdate(); }, -1, false},
      {"getHeadTrackingType", [] { getHeadTrackingType(); }, -1, false},
      {"getHeadPoseRHS", [] { getHeadPoseRHS(&position, &orientation); }, -1, false},
      {"getHeadPosePysRHS", [] { getHeadPosePysRHS(&position, &orientation); }, -1, false},
      {"processHeadPose", [] { processHeadPose(&pose); }, -1, false},
      {"getTrackingHandVelocity", [] { getTrackingHandVelocity(hand_buffer, 0); }, -1, false},
      {"getFinishProcessTimeStamp", [] { getFinishProcessTimeStamp(); }, -1, false},
      {"getScreenParams", [] { getScreenParams(&dimen[0], &dimen[1]); }, -1, false},
      {"nv21ToArgb",
       [] {
         // A 2 by 2 picture in NV21 takes 2 * 2 * 3 / 2 = 6 bytes, and at four bytes a pixel the
         // output takes 2 * 2 * 4 = 16.
         static uint8_t nv21[6] = {};
         static uint8_t argb[16] = {};
         nv21ToArgb(nv21, argb, 2, 2);
       },
       -1, false},
      // Every other slot: answers at once, with the kind's lock held.
      {"setHeadTrackingType", [] { setHeadTrackingType(0); }, KAVRO_SLOT_setHeadTrackingType,
       false},
      {"setSlamCoordinateSystem", [] { setSlamCoordinateSystem(1); },
       KAVRO_SLOT_setSlamCoordinateSystem, false},
      {"recenterHeadPose", [] { recenterHeadPose(); }, KAVRO_SLOT_recenterHeadPose, false},
      {"recenterHeadPoseYPR", [] { recenterHeadPoseYPR(); }, KAVRO_SLOT_recenterHeadPose, false},
      {"getSlamState", [] { getSlamState(); }, KAVRO_SLOT_getSlamState, false},
      {"getHeadPose", [] { getHeadPose(5, &position, &orientation); }, KAVRO_SLOT_getHeadPose,
       false},
      {"getHeadPoseWithFlag", [] { getHeadPoseWithFlag(1, 5, &position, &orientation); },
       KAVRO_SLOT_getHeadPosePys, false},
      {"getHistoryHeadPoseRHS", [] { getHistoryHeadPoseRHS(5, &position, &orientation); },
       KAVRO_SLOT_getHistoryHeadPoseRHS, false},
      {"getHistoryHeadPosePysRHS", [] { getHistoryHeadPosePysRHS(5, &position, &orientation); },
       KAVRO_SLOT_getHistoryHeadPosePysRHS, false},
      {"getHeadPoseOriginRHS", [] { getHeadPoseOriginRHS(5, &position, &orientation); },
       KAVRO_SLOT_getHeadPoseOriginRHS, false},
      {"getHeadPoseOffsetRHS", [] { getHeadPoseOffsetRHS(&position, &orientation); },
       KAVRO_SLOT_getHeadPoseOffsetRHS, false},
      {"getPhonePose", [] { getPhonePose(&pose); }, KAVRO_SLOT_getPhonePose, false},
      {"getPhonePoseOld", [] { getPhonePoseOld(5, &position, &orientation); },
       KAVRO_SLOT_getPhonePose, false},
      {"recenterPhonePose", [] { recenterPhonePose(); }, KAVRO_SLOT_recenterPhonePose, false},
      {"recenterPhonePoseYPR", [] { recenterPhonePoseYPR(); }, KAVRO_SLOT_recenterPhonePose, false},
      {"getVsyncData", [] { getVsyncData(); }, KAVRO_SLOT_getVsyncData, false},
      {"getTrackingHandNum", [] { getTrackingHandNum(); }, KAVRO_SLOT_getTrackingHandNum, false},
      {"getTrackingHandLrHand", [] { getTrackingHandLrHand(0); }, KAVRO_SLOT_getTrackingHandLrHand,
       false},
      {"getTrackingGestureType", [] { getTrackingGestureType(0); },
       KAVRO_SLOT_getTrackingGestureType, false},
      {"getTrackingHandPinchDistance", [] { getTrackingHandPinchDistance(0); },
       KAVRO_SLOT_getTrackingHandPinchDistance, false},
      {"getTrackingHandSkeletonCAM", [] { getTrackingHandSkeletonCAM(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandSkeletonCAM, false},
      {"getTrackingHandSkeletonRotationAll",
       [] { getTrackingHandSkeletonRotationAll(hand_buffer, 0, 1); },
       KAVRO_SLOT_getTrackingHandSkeletonRotationAll, false},
      {"setUseDsp", [] { setUseDsp(1); }, KAVRO_SLOT_setUseDsp, false},
      {"setMaxHandNum", [] { setMaxHandNum(2); }, KAVRO_SLOT_setMaxHandNum, false},
      {"setGestureLogLevel", [] { setGestureLogLevel("debug"); }, KAVRO_SLOT_setGestureLogLevel,
       false},
      {"setPinchSensitivity", [] { setPinchSensitivity(0.5f, 0.25f); },
       KAVRO_SLOT_setPinchSensitivity, false},
      {"getCurrentFrameTimeStamp", [] { getCurrentFrameTimeStamp(); },
       KAVRO_SLOT_getCurrentFrameTimeStamp, false},
      {"startCameraPreview", [] { startCameraPreview(); }, KAVRO_SLOT_startCameraPreview, false},
      {"stopCameraPreview", [] { stopCameraPreview(); }, KAVRO_SLOT_stopCameraPreview, false},
      {"isPreviewing", [] { isPreviewing(); }, KAVRO_SLOT_isPreviewing, false},
      {"getPreviewDimen", [] { getPreviewDimen(dimen); }, KAVRO_SLOT_getPreviewDimen, false},
      {"getFocalLength", [] { getFocalLength(values); }, KAVRO_SLOT_getFocalLength, false},
      {"getCameraYPR", [] { getCameraYPR(values); }, KAVRO_SLOT_getCameraYPR, false},
      {"getUpForwardInfluencePow", [] { getUpForwardInfluencePow(); },
       KAVRO_SLOT_getUpForwardInfluencePow, false},
      {"isUsbConnect", [] { isUsbConnect(); }, KAVRO_SLOT_isUsbConnect, false},
      {"getGlassProductId", [] { getGlassProductId(); }, KAVRO_SLOT_getGlassProductId, false},
      {"setGlassBrightness", [] { setGlassBrightness(40); }, KAVRO_SLOT_setGlassBrightness, false},
      {"getGlassBrightness", [] { getGlassBrightness(); }, KAVRO_SLOT_getGlassBrightness, false},
      {"getYyOstConfig", [] { getYyOstConfig(&text); }, KAVRO_SLOT_getConfigByName, false},
      {"getZqOstConfig", [] { getZqOstConfig(&text); }, KAVRO_SLOT_getConfigByName, false},
      {"getEzCalConfig", [] { getEzCalConfig(&text); }, KAVRO_SLOT_getConfigByName, false},
      // The text getters write into the surface's buffers (created once for
      // the whole table).
      {"getGlassCalFile", [] { getGlassCalFile(); }, KAVRO_SLOT_getConfigByName, false},
      {"getDebugInfo", [] { getDebugInfo(); }, KAVRO_SLOT_getDebugInfo, false},
      {"getGlassName", [] { getGlassName(); }, KAVRO_SLOT_getGlassName, false},
      {"getGlassTypeId", [] { getGlassTypeId(); }, KAVRO_SLOT_getGlassTypeId, false},
      {"getGlassSeed", [] { getGlassSeed(); }, KAVRO_SLOT_getGlassSeed, false},
      {"getGlassSn", [] { getGlassSn(); }, KAVRO_SLOT_getGlassSn, false},
      {"getGlassFirmwareVersion", [] { getGlassFirmwareVersion(); },
       KAVRO_SLOT_getGlassFirmwareVersion, false},
      {"getTrackingHandOrientation", [] { getTrackingHandOrientation(0); },
       KAVRO_SLOT_getTrackingHandOrientation, false},
      {"getTrackingHandCombineGestureType", [] { getTrackingHandCombineGestureType(0); },
       KAVRO_SLOT_getTrackingHandCombineGestureType, false},
      {"getTrackingHandPinchState", [] { getTrackingHandPinchState(0); },
       KAVRO_SLOT_getTrackingHandPinchState, false},
      {"getTrackingHandVertsNum", [] { getTrackingHandVertsNum(); },
       KAVRO_SLOT_getTrackingHandVertsNum, false},
      {"getTrackingHandSkeletonNum", [] { getTrackingHandSkeletonNum(); },
       KAVRO_SLOT_getTrackingHandSkeletonNum, false},
      {"getTrackingHandVertsNDC", [] { getTrackingHandVertsNDC(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandVertsNDC, false},
      {"getTrackingHandVertsCAM", [] { getTrackingHandVertsCAM(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandVertsCAM, false},
      {"getTrackingHandSkeletonNDC", [] { getTrackingHandSkeletonNDC(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandSkeletonNDC, false},
      {"getTrackingHandRootRotation", [] { getTrackingHandRootRotation(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandRootRotation, false},
      {"getTrackingHandRootRotationEuler", [] { getTrackingHandRootRotationEuler(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandRootRotationEuler, false},
      {"getTrackingHandRootRotationAxisCAM",
       [] { getTrackingHandRootRotationAxisCAM(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandRootRotationAxisCAM, false},
      {"getTrackingHandStableAnchorPoint", [] { getTrackingHandStableAnchorPoint(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandStableAnchorPoint, false},
      {"getTrackingHandVertsCAM_GLAxis", [] { getTrackingHandVertsCAM_GLAxis(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandVertsCAM_GLAxis, false},
      {"getTrackingHandSkeletonCAM_GLAxis",
       [] { getTrackingHandSkeletonCAM_GLAxis(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandSkeletonCAM_GLAxis, false},
      {"getTrackingHandRootRotation_GLAxis",
       [] { getTrackingHandRootRotation_GLAxis(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandRootRotation_GLAxis, false},
      {"getTrackingHandRootRotationEuler_GLAxis",
       [] { getTrackingHandRootRotationEuler_GLAxis(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandRootRotationEuler_GLAxis, false},
      {"getTrackingHandRootRotationAxisCAM_GLAxis",
       [] { getTrackingHandRootRotationAxisCAM_GLAxis(hand_buffer, 0); },
       KAVRO_SLOT_getTrackingHandRootRotationAxisCAM_GLAxis, false},
      {"getTrackingHandSkeletonRotationAll_GLAxis",
       [] { getTrackingHandSkeletonRotationAll_GLAxis(hand_buffer, 0, 1); },
       KAVRO_SLOT_getTrackingHandSkeletonRotationAll_GLAxis, false},
      {"setUseFishEyeDistort", [] { setUseFishEyeDistort(1); }, KAVRO_SLOT_setUseFishEyeDistort,
       false},
      {"setUseSkeletonAdjustor", [] { setUseSkeletonAdjustor(1, 2); },
       KAVRO_SLOT_setUseSkeletonAdjustor, false},
      {"getPrincipalPoint", [] { getPrincipalPoint(values); }, KAVRO_SLOT_getPrincipalPoint, false},
      {"getImageDimensions", [] { getImageDimensions(values); }, KAVRO_SLOT_getImageDimensions,
       false},
      {"getDistortion", [] { getDistortion(values); }, KAVRO_SLOT_getDistortion, false},
      // Through the Java side, which answers its defaults before
      // initialisation, and to the XR plug-in, of which there is none here.
      {"isZQTerrabox", [] { isZQTerrabox(); }, -1, false},
      {"isScreenOffPause", [] { isScreenOffPause(); }, -1, false},
      {"getSDKType", [] { getSDKType(); }, -1, false},
      {"getPropertiesValue", [] { getPropertiesValue("key"); }, -1, false},
      {"setPropertiesValue", [] { setPropertiesValue("key", "value"); }, -1, false},
      {"getJNIEnv", [] { getJNIEnv(); }, -1, false},
      {"getJavaVM", [] { getJavaVM(); }, -1, false},
      {"getJObject", [] { getJObject(); }, -1, false},
      {"getANativeWindow", [] { getANativeWindow(); }, -1, false},
      {"get_frustum", [] { get_frustum(nullptr, nullptr); }, -1, false},
      {"setKeyEvent", [] { setKeyEvent(1, 2); }, -1, false},
  };
}

// The table, the hooks and the event thread are shared by the whole suite, while the library's
// callbacks and tracker flags carry over from test to test. A test therefore calls Prepare before
// it relies on any of them.
class ReentrancyTable : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    recrt::FillAll();
    events_test::InstallFreshTable();
    for (int slot : kBehavingSlots) {
      // The hook ignores the arguments and answers an empty value; it looks up the behaviour at
      // the time of the call, so the tests can switch it without installing the hooks again.
      recrt::SetHook(slot, [](const std::vector<recrt::Arg>&) {
        Behave();
        return recrt::Value{};
      });
    }
    g_event_thread = new EventThread();
    Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
  }
  // Deleting the object joins its thread, so no slot call may still be waiting for a round here.
  static void TearDownTestSuite() {
    delete g_event_thread;
    g_event_thread = nullptr;
  }

  // Every callback registered and the trackers brought to the start state,
  // from outside every handler with slots that answer at once.
  static void Prepare(Start start) {
    // Both resets come before the registrations and tracker calls below, which reach hooked slots
    // themselves: an old behaviour would make those slots report or wait, and an old armed kind
    // could run the previous case's action.
    g_behaviour = kAnswerAtOnce;
    g_armed = -1;
    SetEveryKind();
    if (start == kTrackersOpen) {
      openHeadTracker();
      openGestureTracker();
    } else {
      closeHeadTracker();
      closeGestureTracker();
    }
    // Cleared last, so that the calls and log lines of the preparation are not counted as the
    // case's own.
    recrt::ClearCalls();
    rig::ClearLogs();
    std::lock_guard<std::mutex> hold(g_seen_mutex);
    // The table test looks at the first entry, which would otherwise be one of the registrations
    // made above.
    g_seen.clear();
  }
};

TEST_F(ReentrancyTable, NoExportDeadlocksFromAnyCallbackAgainstAnyRuntimeBehaviour) {
  for (const Export& e : Exports()) {
    // With five kinds, an export that may behave gives 5 * 3 = 15 cases and any other gives 5 * 1
    // = 5.
    const int behaviours = e.may_behave ? 3 : 1;
    for (int k = 0; k < kKinds; ++k) {
      for (int b = 0; b < behaviours; ++b) {
        const Kind origin = static_cast<Kind>(k);
        const Behaviour behaviour = static_cast<Behaviour>(b);
        const std::string what = std::string(e.name) + " from the " + kKindNames[origin] +
                                 " callback, the slot " + kBehaviourNames[behaviour];
        SCOPED_TRACE(what);
        Prepare(e.start);
        // Set only after Prepare, which puts the immediate answer back and needs it for its own
        // slot calls.
        g_behaviour = behaviour;
        g_action = e.call;
        g_action_ran = false;
        // Armed last, when the action and the cleared flag are in place for the callback that will
        // use them.
        g_armed = origin;
        // Written by the source thread and read after the join, so it needs no lock.
        std::thread::id source_id;
        {
          // Covers the thread and its join: a callback that blocks for good would leave the join
          // waiting, and the description names the case that hung.
          rig::Watchdog watchdog(what);
          // A separate thread plays the runtime, so its id differs from those of the test's thread
          // and the event thread, and the check on the slot's thread can tell them apart.
          std::thread source([&] {
            source_id = std::this_thread::get_id();
            Fire(origin);
          });
          source.join();
        }
        // Fails when the event did not reach the callback, in which case the checks below would
        // say nothing about the export.
        ASSERT_TRUE(g_action_ran.load());
        // The source thread has ended by now, so a lock it forgot to release shows up here.
        EXPECT_TRUE(EveryLockIsFree());
        // Exactly one call even when the slot reports events: the kind is already disarmed, so the
        // callbacks those events reach are only counted and do not call the export again.
        if (e.slot >= 0) {
          EXPECT_EQ(recrt::CountCalls(e.slot), 1);
        }
        if (!e.may_behave) continue;
        // The slot was called once, on the callback's thread before its
        // handler returned, while that thread held no lock of the library.
        std::lock_guard<std::mutex> hold(g_seen_mutex);
        // Stops the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(g_seen.empty());
        EXPECT_EQ(g_seen.front().thread, source_id);
        EXPECT_TRUE(g_seen.front().locks_free);
      }
    }
  }
  // The hooks stay installed after this test, so later slot calls must find the immediate answer
  // again.
  g_behaviour = kAnswerAtOnce;
}

}  // namespace

// A brightness callback registering sensor while a sensor callback registers
// brightness, each registration slot reporting its kind's event at once on
// the calling thread: neither waits for the other's lock.
TEST_F(ReentrancyTable, CrossedRegistrationsThatReportAtOnceBothReturn) {
  Prepare(kTrackersClosed);
  std::atomic<int> inside{0};
  std::atomic<bool> met{false};
  // Each callback waits (a while, not for ever) until the other has started.
  auto meet = [&] {
    inside++;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (inside.load() < 2 && std::chrono::steady_clock::now() < end) {
      std::this_thread::yield();
    }
    if (inside.load() >= 2) met = true;
  };
  // The registration takes a plain function pointer, and a lambda that captures cannot become one,
  // so the callbacks reach their actions through statics. The actions refer to locals of this test
  // and must not run after it has returned.
  static std::function<void()> bright_action;
  static std::function<void()> sensor_action;
  static std::atomic<bool> bright_armed;
  static std::atomic<bool> sensor_armed;
  bright_action = [&] {
    meet();
    setOnSensorUpdate(&OnSensor);
  };
  sensor_action = [&] {
    meet();
    setOnGlassBrightUpdate(&OnBright);
  };
  // Each flag lets its action run once; the events reported later by the slots find it false and
  // return at once.
  bright_armed = true;
  sensor_armed = true;
  setOnGlassBrightUpdate([](int32_t) {
    if (bright_armed.exchange(false)) bright_action();
  });
  setOnSensorUpdate([](void*, void*, void*, void*) {
    if (sensor_armed.exchange(false)) sensor_action();
  });
  // Switched on only after the two registrations above, whose slots would otherwise report events
  // straight away and use up the armed flags on this thread, before the two callbacks could meet.
  g_behaviour = kReportOnCallingThread;
  {
    rig::Watchdog watchdog("crossed registrations reporting at once");
    std::thread bright([] { Fire(kBright); });
    std::thread sensor([] { Fire(kSensor); });
    bright.join();
    sensor.join();
  }
  // Without this check the test could pass with the two callbacks running one after the other,
  // where the locks cannot cross.
  EXPECT_TRUE(met.load());
  EXPECT_TRUE(EveryLockIsFree());
  g_behaviour = kAnswerAtOnce;
}

// Calls a callback makes are carried out in the order asked, each through
// the tracker's rule; each export's own part (its log line with the flag as
// it is then, the test for the clear slot, dropping the callback) happens at
// the call.
TEST_F(ReentrancyTable, CallsFromALockedCallbackReachTheRuntimeInOrderOnceItsLockIsFree) {
  Prepare(kTrackersClosed);
  // Changed after Prepare and followed by a new table, so only the calls made in the action meet
  // the empty slot. The callbacks registered before are kept outside the table and stay in force.
  recrt::SetFilled(KAVRO_SLOT_clearOnGlassBrightUpdate, false);
  events_test::InstallFreshTable();
  // Starts as the opposite of what is expected, so the check fails if the action does not run.
  bool open_before_return = true;
  bool bright_dropped = false;
  // Makes seven calls while the sensor callback is still running; the flag and the brightness
  // pointer are read in the middle, before the handler has had a chance to carry out what was
  // asked.
  g_action = [&] {
    openHeadTracker();
    closeHeadTracker();
    openHeadTracker();
    clearOnGlassBrightUpdate();  // the runtime cannot unregister: stays
    clearOnSensorUpdate();
    bright_dropped = notifyCSharpBright == nullptr;
    open_before_return = isHeadTrackerInit;
    openPhoneTracker();
    setOnGlassBrightUpdate(&OnBright);
  };
  g_armed = kSensor;
  {
    rig::Watchdog watchdog("calls from a sensor callback");
    recrt::RunOnRuntimeThread([] { Fire(kSensor); });
  }
  EXPECT_FALSE(open_before_return) << "the flag changes only once the slot has returned";
  EXPECT_FALSE(bright_dropped);
  // Its clear slot is filled, so this callback is dropped, unlike the brightness one.
  EXPECT_EQ(notifyCSharpSensor, nullptr);
  // Open, close and open again end in the open state, which shows that the calls were not merged
  // or reordered.
  EXPECT_TRUE(isHeadTrackerInit);
  std::vector<int> slots;
  for (const recrt::Call& call : recrt::Calls()) slots.push_back(call.slot);
  // Six slot calls for seven exports: clearing brightness finds its slot empty and leaves no entry
  // between the second open and the sensor clear.
  const std::vector<int> expected = {
      KAVRO_SLOT_openHeadTracker,  KAVRO_SLOT_closeHeadTracker,
      KAVRO_SLOT_openHeadTracker,  KAVRO_SLOT_clearOnSensorUpdate,
      KAVRO_SLOT_openPhoneTracker, KAVRO_SLOT_setOnGlassBrightUpdate,
  };
  EXPECT_EQ(slots, expected);
  const std::vector<std::string> lines = rig::LogTexts("loader_api");
  std::vector<std::string> tracker_lines;
  for (const std::string& line : lines) {
    // Comparing rfind at position 0 with 0 is a test for a prefix; it keeps the two head tracker
    // lines and drops those of the other exports.
    if (line.rfind("openHeadTracker-", 0) == 0 || line.rfind("closeHeadTracker-", 0) == 0) {
      tracker_lines.push_back(line);
    }
  }
  // All three show 0 because the flag is read at the call, when no open has been carried out yet.
  // Had the first open taken effect at once, the close would have logged a different flag.
  const std::vector<std::string> expected_lines = {"openHeadTracker-0", "closeHeadTracker-0",
                                                   "openHeadTracker-0"};
  EXPECT_EQ(tracker_lines, expected_lines);
  // Puts the full table back and closes the head tracker, so that the empty slot and the open
  // state do not carry over into another test.
  recrt::SetFilled(KAVRO_SLOT_clearOnGlassBrightUpdate, true);
  events_test::InstallFreshTable();
  closeHeadTracker();
}
