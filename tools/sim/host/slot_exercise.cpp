/*
 * Calls the library's exports the way an app would, first with plausible arguments and then with
 * edge inputs, and turns what happened into checks. ExerciseSlots resolves the exports from the
 * already loaded library, runs both phases through one Exercise object and, where it was not left
 * out, the preview restart; missing exports and buffer overruns go into the SlotExerciseRecord.
 * Each call runs under a named CrashReport::Step, so a crash or hang can be traced to its input.
 * AddSlotExerciseChecks comes later, since it combines that record with the inspectors' slot and
 * entry point counts.
 */
#include "tools/sim/host/slot_exercise.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tools/sim/common/boot_clock.h"
#include "tools/sim/host/app_buffers.h"
#include "tools/sim/host/crash_report.h"
#include "tools/sim/host/report_lines.h"
#include "tools/sim/host/session_record.h"

namespace kavro::simhost {
namespace {

// The exports the phase calls, looked up by name so that a library build
// that lacks one still runs the rest (its slots are then listed as not
// reached, with the missing export named).
#define KAVRO_EXERCISE_EXPORTS(F)              \
  F(openHeadTracker)                           \
  F(closeHeadTracker)                          \
  F(recenterHeadPoseYPR)                       \
  F(getHeadPose)                               \
  F(getHeadPoseWithFlag)                       \
  F(getHistoryHeadPoseRHS)                     \
  F(getHistoryHeadPosePysRHS)                  \
  F(getHeadPoseOriginRHS)                      \
  F(getHeadPoseOffsetRHS)                      \
  F(getSlamState)                              \
  F(getDebugInfo)                              \
  F(getHeadTrackingType)                       \
  F(setHeadTrackingType)                       \
  F(setSlamCoordinateSystem)                   \
  F(openPhoneTracker)                          \
  F(closePhoneTracker)                         \
  F(getPhonePoseOld)                           \
  F(getPhonePose)                              \
  F(recenterPhonePose)                         \
  F(recenterPhonePoseYPR)                      \
  F(openGestureTracker)                        \
  F(closeGestureTracker)                       \
  F(getTrackingHandNum)                        \
  F(getTrackingHandLrHand)                     \
  F(getTrackingHandOrientation)                \
  F(getTrackingGestureType)                    \
  F(getTrackingHandCombineGestureType)         \
  F(getTrackingHandPinchState)                 \
  F(getTrackingHandPinchDistance)              \
  F(getTrackingHandVertsNum)                   \
  F(getTrackingHandSkeletonNum)                \
  F(getTrackingHandVertsNDC)                   \
  F(getTrackingHandVertsCAM)                   \
  F(getTrackingHandSkeletonNDC)                \
  F(getTrackingHandSkeletonCAM)                \
  F(getTrackingHandRootRotation)               \
  F(getTrackingHandRootRotationEuler)          \
  F(getTrackingHandRootRotationAxisCAM)        \
  F(getTrackingHandStableAnchorPoint)          \
  F(getTrackingHandSkeletonRotationAll)        \
  F(getTrackingHandVertsCAM_GLAxis)            \
  F(getTrackingHandSkeletonCAM_GLAxis)         \
  F(getTrackingHandRootRotation_GLAxis)        \
  F(getTrackingHandRootRotationEuler_GLAxis)   \
  F(getTrackingHandRootRotationAxisCAM_GLAxis) \
  F(getTrackingHandSkeletonRotationAll_GLAxis) \
  F(setUseDsp)                                 \
  F(setUseFishEyeDistort)                      \
  F(setMaxHandNum)                             \
  F(setGestureLogLevel)                        \
  F(setUseSkeletonAdjustor)                    \
  F(setPinchSensitivity)                       \
  F(getCurrentFrameTimeStamp)                  \
  F(isPreviewing)                              \
  F(getPreviewDimen)                           \
  F(getFocalLength)                            \
  F(getPrincipalPoint)                         \
  F(getImageDimensions)                        \
  F(getDistortion)                             \
  F(getCameraYPR)                              \
  F(getUpForwardInfluencePow)                  \
  F(getVsyncData)                              \
  F(getGlassName)                              \
  F(getGlassTypeId)                            \
  F(getGlassSeed)                              \
  F(getGlassSn)                                \
  F(getGlassFirmwareVersion)                   \
  F(getGlassBrightness)                        \
  F(isUsbConnect)                              \
  F(getGlassProductId)                         \
  F(getGlassCalFile)                           \
  F(getYyOstConfig)                            \
  F(getZqOstConfig)                            \
  F(getEzCalConfig)                            \
  F(get_frustum)

// One pointer per listed export, typed from the declaration in loader_api.h, so a changed
// signature breaks the build here rather than the call at run time. A pointer stays null when the
// library lacks the name, and every use tests for that first.
struct Exports {
#define KAVRO_EXERCISE_DECLARE(name) decltype(&::name) name = nullptr;
  KAVRO_EXERCISE_EXPORTS(KAVRO_EXERCISE_DECLARE)
#undef KAVRO_EXERCISE_DECLARE
  bool* head_tracker_open = nullptr;     // isHeadTrackerInit
  // The two flags are the library's own variables, read through their addresses, so Toggle sees
  // the tracker's state at the moment it runs.
  bool* gesture_tracker_open = nullptr;  // isGestureTrackerInit
};

// The export an app calls to reach a slot, where its name is not the
// slot's own.
const std::map<std::string, std::string>& ExportOfSlot() {
  // Used only to word the reason for an unreached slot. Without an entry, WhyNotReached takes the
  // slot's name as the export's name and could name an export that has nothing to do with it.
  static const std::map<std::string, std::string> exports = {
      {"prepareTrackingHandNum", "getTrackingHandNum"},
      {"getHeadPosePys", "getHeadPoseWithFlag"},
      {"getConfigByName", "getGlassCalFile"},
  };
  return exports;
}

// The slots the session's own steps call, in their order; this phase
// leaves them to those steps.
bool LeftToSessionSteps(const std::string& slot) {
  // Keeps WhyNotReached from blaming a left-out exercise for a slot this phase does not aim to
  // reach: for these names the reason comes from the camera option or the export instead.
  static const char* const kSteps[] = {
      "setOnUsbStatusUpdate", "setOnSensorUpdate",      "clearOnSensorUpdate",
      "startCameraPreview",   "stopCameraPreview",      "setOnCameraDataUpdate",
      "setGlassBrightness",   "setOnGlassBrightUpdate", "clearOnGlassBrightUpdate",
  };
  for (const char* name : kSteps) {
    if (slot == name) return true;
  }
  return false;
}

bool CameraSlot(const std::string& slot) {
  return slot == "startCameraPreview" || slot == "stopCameraPreview" ||
         slot == "setOnCameraDataUpdate";
}

// Generous buffers for the getters whose element counts the runtime and
// the app agree on: 64 KiB, filled with kGuard so that a write shows.
constexpr size_t kBufferBytes = kExerciseBufferBytes;
// The value Buffer fills with and SkeletonCam looks for afterwards; both must use the same one. A
// byte the runtime overwrites with this very value looks untouched.
constexpr uint8_t kGuard = 0xA5;
// Slot 26's bound, as the runtime's header states it.
constexpr int32_t kSkeletonPointBytes = 12;
// Caps the runtime's own answer, so the largest bound SkeletonCam can compute is 64 * 12 = 768
// bytes, well inside the buffer.
constexpr int32_t kMaxSkeletonPoints = 64;
constexpr int32_t kMaxHands = 1024;

// A step's name that lives for the process, as a crash report needs it: the
// names with a hand index are made as the phase runs, each kept once.
const char* StepName(const std::string& name) {
  // A set's elements do not move when others are inserted, so a returned pointer stays good while
  // the set grows. Repeated names share one entry, which keeps the memory bounded by the number of
  // different steps.
  static auto* names = new std::set<std::string>();  // never destroyed: the crash path reads them
  return names->insert(name).first->c_str();
}

constexpr char kPlausiblePhase[] = "the filled slots' exercise";
constexpr char kEdgePhase[] = "the edge inputs";

class Exercise {
 public:
  // Holds references to the exports and the record, so both must outlive the object; ExerciseSlots
  // keeps them across both phases. The buffer is allocated once here and reused by every call.
  Exercise(const Exports& fn, bool sample_plugin, SlotExerciseRecord* record)
      : fn_(fn), sample_plugin_(sample_plugin), record_(*record), buffer_(kBufferBytes) {}

// Each call is the host's named step while it runs, for a crash report.
#define KAVRO_EXERCISE_CALL(name, ...)                                    \
  do {                                                                    \
    if (fn_.name != nullptr) {                                            \
      const CrashReport::Step step("the filled slots' exercise: " #name); \
      fn_.name(__VA_ARGS__);                                              \
    }                                                                     \
  } while (false)

  void Plausible() {
    // One time stamp serves all the timed pose calls of this phase, so they ask for the same
    // moment.
    const int64_t now = sim::BootTimeNs();
    Position3f p{0, 0, 0};
    Quaternion4f q{0, 0, 0, 1};
    RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
    // The trackers as an app toggles them, each left as it was found. The
    // head tracker is the XR plug-in's to open (plugin.head_tracker judges
    // that it did): one it left closed stays closed.
    if (fn_.head_tracker_open != nullptr && *fn_.head_tracker_open) {
      Toggle(fn_.head_tracker_open, fn_.openHeadTracker, fn_.closeHeadTracker,
             "the filled slots' exercise: closeHeadTracker, openHeadTracker");
    }
    // Unlike the head tracker, this one is toggled even when found closed: it is then opened and
    // closed again.
    Toggle(fn_.gesture_tracker_open, fn_.openGestureTracker, fn_.closeGestureTracker,
           "the filled slots' exercise: openGestureTracker, closeGestureTracker");
    KAVRO_EXERCISE_CALL(getHeadPose, now, &p, &q);
    KAVRO_EXERCISE_CALL(getHeadPoseWithFlag, 1, now, &p, &q);
    KAVRO_EXERCISE_CALL(getHistoryHeadPoseRHS, now, &p, &q);
    KAVRO_EXERCISE_CALL(getHistoryHeadPosePysRHS, now, &p, &q);
    KAVRO_EXERCISE_CALL(getHeadPoseOriginRHS, now, &p, &q);
    KAVRO_EXERCISE_CALL(getHeadPoseOffsetRHS, &p, &q);
    KAVRO_EXERCISE_CALL(recenterHeadPoseYPR);
    KAVRO_EXERCISE_CALL(getSlamState);
    KAVRO_EXERCISE_CALL(getDebugInfo);
    // The tracking type the library holds, set again.
    if (fn_.getHeadTrackingType != nullptr)
      KAVRO_EXERCISE_CALL(setHeadTrackingType, fn_.getHeadTrackingType());
    KAVRO_EXERCISE_CALL(setSlamCoordinateSystem, 0);

    // The phone tracker is opened before its getters and closed after them, so that the poses are
    // asked of an open tracker. The library offers no flag for it among the exports above, so it
    // ends closed whatever its state was before.
    KAVRO_EXERCISE_CALL(openPhoneTracker);
    KAVRO_EXERCISE_CALL(getPhonePoseOld, now, &p, &q);
    KAVRO_EXERCISE_CALL(getPhonePose, &pose);
    KAVRO_EXERCISE_CALL(recenterPhonePose);
    KAVRO_EXERCISE_CALL(recenterPhonePoseYPR);
    KAVRO_EXERCISE_CALL(closePhoneTracker);

    // These settings are not read back or restored; later calls of the phase, Hand(0) among them,
    // run with the values given here.
    KAVRO_EXERCISE_CALL(setUseDsp, 0);
    KAVRO_EXERCISE_CALL(setUseFishEyeDistort, 0);
    KAVRO_EXERCISE_CALL(setMaxHandNum, 2);
    KAVRO_EXERCISE_CALL(setGestureLogLevel, "info");
    KAVRO_EXERCISE_CALL(setUseSkeletonAdjustor, 0, 0);
    KAVRO_EXERCISE_CALL(setPinchSensitivity, 1.0f, 1.0f);
    KAVRO_EXERCISE_CALL(getCurrentFrameTimeStamp);
    KAVRO_EXERCISE_CALL(getTrackingHandVertsNum);
    KAVRO_EXERCISE_CALL(getTrackingHandSkeletonNum);
    // Index 0 is used whether or not a hand is tracked at the moment, since the answers are not
    // judged here.
    Hand(0, kPlausiblePhase);

    int32_t dimen[2] = {0, 0};
    KAVRO_EXERCISE_CALL(isPreviewing);
    KAVRO_EXERCISE_CALL(getPreviewDimen, dimen);
    // Every Buffer() call refills and returns the same memory, so each getter overwrites what the
    // one before it left. Nothing here reads the results.
    KAVRO_EXERCISE_CALL(getFocalLength, Buffer());
    KAVRO_EXERCISE_CALL(getPrincipalPoint, Buffer());
    KAVRO_EXERCISE_CALL(getImageDimensions, Buffer());
    KAVRO_EXERCISE_CALL(getDistortion, Buffer());
    KAVRO_EXERCISE_CALL(getCameraYPR, Buffer());
    KAVRO_EXERCISE_CALL(getUpForwardInfluencePow);
    KAVRO_EXERCISE_CALL(getVsyncData);

    KAVRO_EXERCISE_CALL(getGlassName);
    KAVRO_EXERCISE_CALL(getGlassTypeId);
    KAVRO_EXERCISE_CALL(getGlassSeed);
    KAVRO_EXERCISE_CALL(getGlassSn);
    KAVRO_EXERCISE_CALL(getGlassFirmwareVersion);
    KAVRO_EXERCISE_CALL(getGlassBrightness);
    KAVRO_EXERCISE_CALL(isUsbConnect);
    KAVRO_EXERCISE_CALL(getGlassProductId);

    // The sample plug-in's frustum is asked in its own layout by the
    // session; another plug-in's two values mean what it agreed with its
    // app: a zeroed record as the first and null as the second, as the
    // sample takes them.
    if (!sample_plugin_) KAVRO_EXERCISE_CALL(get_frustum, Buffer(0), nullptr);
  }

  // The edge inputs an app can pass: hand indices out of range, zero
  // counts, an empty and a long text, the time stamp 0, and every
  // configuration key, the optical configurations' 40000-byte buffers
  // included. The runtime must answer them without crashing; what it
  // answers is its own, but the app's buffer must hold what was written.
  void Edges() {
// An edge input's call, the input named in the step.
#define KAVRO_EXERCISE_EDGE(input, name, ...)                        \
  do {                                                               \
    if (fn_.name != nullptr) {                                       \
      const CrashReport::Step step("the edge inputs: " #name input); \
      fn_.name(__VA_ARGS__);                                         \
    }                                                                \
  } while (false)
    // Stays 0 when the export is missing, which makes hand 0 the first index out of range in the
    // list below.
    int32_t count = 0;
    if (fn_.getTrackingHandNum != nullptr) {
      const CrashReport::Step step("the edge inputs: getTrackingHandNum");
      // Bounded, so that one past the count stays an int32.
      count = std::clamp(fn_.getTrackingHandNum(), 0, kMaxHands);
    }
    // With a count of 2 the indices are -1, 2, 3 and the two ends of int32; with a count of 0 they
    // begin -1, 0, 1. The bound of 1024 keeps count + 1 at 1025 or less.
    const int32_t hands[] = {-1, count, count + 1, std::numeric_limits<int32_t>::max(),
                             std::numeric_limits<int32_t>::min()};
    for (int32_t hand : hands) Hand(hand, kEdgePhase);
    KAVRO_EXERCISE_EDGE(" for hand 0 with the value 0", getTrackingHandSkeletonRotationAll,
                        Buffer(), 0, 0);
    KAVRO_EXERCISE_EDGE(" for hand 0 with the value -1", getTrackingHandSkeletonRotationAll_GLAxis,
                        Buffer(), 0, -1);
    // The order matters: the limit goes to 0, the getters run for a hand that is no longer
    // allowed, and the limit then returns to 2, the value Plausible set, so later steps do not run
    // with hands switched off.
    KAVRO_EXERCISE_EDGE("(0)", setMaxHandNum, 0);
    Hand(0, kEdgePhase, " after setMaxHandNum(0)");  // with no hand allowed
    KAVRO_EXERCISE_EDGE("(2)", setMaxHandNum, 2);
    KAVRO_EXERCISE_EDGE(" with an empty text", setGestureLogLevel, "");
    // With its terminating zero the text takes 1024 bytes.
    const std::string long_text(1023, 'v');
    KAVRO_EXERCISE_EDGE(" with a 1023-byte text", setGestureLogLevel, long_text.c_str());
    Position3f p{0, 0, 0};
    Quaternion4f q{0, 0, 0, 1};
    KAVRO_EXERCISE_EDGE(" at time 0", getHistoryHeadPoseRHS, 0, &p, &q);
    KAVRO_EXERCISE_EDGE(" at time 0", getHistoryHeadPosePysRHS, 0, &p, &q);
    // One string is passed to the three configuration getters in turn, so a later one may find the
    // text an earlier one left.
    std::string text;
    KAVRO_EXERCISE_EDGE(" (ag_calib)", getGlassCalFile);
    KAVRO_EXERCISE_EDGE(" (ez_calib)", getEzCalConfig, &text);
    KAVRO_EXERCISE_EDGE(" (yy_ost, its largest buffer)", getYyOstConfig, &text);
    KAVRO_EXERCISE_EDGE(" (zq_ost, its largest buffer)", getZqOstConfig, &text);
#undef KAVRO_EXERCISE_EDGE
  }
#undef KAVRO_EXERCISE_CALL

 private:
  // Ends in the state it found: an open tracker is closed and reopened, a closed one opened and
  // closed. Without the flag or either function it does nothing, because a half toggle would leave
  // the tracker changed. One step name covers both calls.
  void Toggle(bool* open, void (*open_fn)(), void (*close_fn)(), const char* step_name) {
    if (open == nullptr || open_fn == nullptr || close_fn == nullptr) return;
    const CrashReport::Step step(step_name);
    if (*open) {
      close_fn();
      open_fn();
    } else {
      open_fn();
      close_fn();
    }
  }

  // Refills all 64 KiB each time, so a mark left by an earlier getter cannot be taken for a write
  // of the next. The vector is never resized, so the address stays the same, but the contents last
  // only until the next call.
  void* Buffer(uint8_t fill = kGuard) {
    std::fill(buffer_.begin(), buffer_.end(), fill);
    return buffer_.data();
  }

  // The step of a per-hand call: "the edge inputs: NAME for hand -1",
  // with what came before it ("after setMaxHandNum(0)").
  const char* HandStep(const char* phase, const char* name, int32_t hand, const char* after) {
    // The text is built at run time, so it goes through StepName to outlive this call; the fixed
    // names elsewhere are string literals and need no such care.
    return StepName(Format("%s: %s for hand %d%s", phase, name, hand, after));
  }

  // Every per-hand getter for one hand index, in a phase of the exercise.
  void Hand(int32_t hand, const char* phase, const char* after = "") {
#define KAVRO_EXERCISE_HAND(name, ...)                                   \
  do {                                                                   \
    if (fn_.name != nullptr) {                                           \
      const CrashReport::Step step(HandStep(phase, #name, hand, after)); \
      fn_.name(__VA_ARGS__);                                             \
    }                                                                    \
  } while (false)
    // Takes no index. It is here because this export is how an app reaches the slot
    // prepareTrackingHandNum, ahead of the getters for single hands.
    KAVRO_EXERCISE_HAND(getTrackingHandNum);
    KAVRO_EXERCISE_HAND(getTrackingHandLrHand, hand);
    KAVRO_EXERCISE_HAND(getTrackingHandOrientation, hand);
    KAVRO_EXERCISE_HAND(getTrackingGestureType, hand);
    KAVRO_EXERCISE_HAND(getTrackingHandCombineGestureType, hand);
    KAVRO_EXERCISE_HAND(getTrackingHandPinchState, hand);
    KAVRO_EXERCISE_HAND(getTrackingHandPinchDistance, hand);
    KAVRO_EXERCISE_HAND(getTrackingHandVertsNDC, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandVertsCAM, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandSkeletonNDC, Buffer(), hand);
    // Called apart from the macro because this getter's buffer is inspected after the call.
    SkeletonCam(hand, phase, after);
    KAVRO_EXERCISE_HAND(getTrackingHandRootRotation, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandRootRotationEuler, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandRootRotationAxisCAM, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandStableAnchorPoint, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandSkeletonRotationAll, Buffer(), hand, 1);
    KAVRO_EXERCISE_HAND(getTrackingHandVertsCAM_GLAxis, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandSkeletonCAM_GLAxis, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandRootRotation_GLAxis, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandRootRotationEuler_GLAxis, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandRootRotationAxisCAM_GLAxis, Buffer(), hand);
    KAVRO_EXERCISE_HAND(getTrackingHandSkeletonRotationAll_GLAxis, Buffer(), hand, 1);
#undef KAVRO_EXERCISE_HAND
  }

  // Slot 26 has a stated bound: 12 bytes per skeleton point of slot 22's
  // count, at most 64 points. A byte past it that changed is a write
  // outside what the app gave.
  void SkeletonCam(int32_t hand, const char* phase, const char* after) {
    // Tested before the point count is asked for, so without the export nothing is called at all.
    if (fn_.getTrackingHandSkeletonCAM == nullptr) return;
    int32_t points = 0;
    if (fn_.getTrackingHandSkeletonNum != nullptr) {
      const CrashReport::Step step(HandStep(phase, "getTrackingHandSkeletonNum", hand, after));
      // A negative answer becomes 0 and one above 64 becomes 64. With 0 points, as also when the
      // count's export is missing, the bound is 0 and any changed byte is reported.
      points = std::clamp(fn_.getTrackingHandSkeletonNum(), 0, kMaxSkeletonPoints);
    }
    // The guard fill must come after the count was asked for and right before the getter, so that
    // only the getter's writes can show in the scan.
    uint8_t* bytes = static_cast<uint8_t*>(Buffer());
    {
      const CrashReport::Step step(HandStep(phase, "getTrackingHandSkeletonCAM", hand, after));
      fn_.getTrackingHandSkeletonCAM(bytes, hand);
    }
    // For example, 21 points give 21 * 12 = 252, so bytes 0 to 251 may change and the scan starts
    // at byte 252.
    const size_t bound = static_cast<size_t>(points) * kSkeletonPointBytes;
    for (size_t i = bound; i < kBufferBytes; ++i) {
      if (bytes[i] == kGuard) continue;
      // The report spans the first to the last changed byte; bytes between them may be untouched.
      // If bytes 252 and 260 changed, it says 252 to 260.
      size_t last = i;
      for (size_t j = i; j < kBufferBytes; ++j) {
        if (bytes[j] != kGuard) last = j;
      }
      record_.edge_faults.push_back(
          Format("getTrackingHandSkeletonCAM for hand %d wrote bytes %zu to %zu of the app's "
                 "buffer, past the %zu bytes of its %d skeleton points (12 bytes each, as "
                 "getTrackingHandSkeletonNum answered)",
                 hand, i, last, bound, points));
      // One fault per call is enough, as its range already covers every later changed byte.
      break;
    }
  }

  const Exports& fn_;
  bool sample_plugin_;
  SlotExerciseRecord& record_;
  std::vector<uint8_t> buffer_;
};

bool ResolveExports(const std::string& library_path, Exports* fn, SlotExerciseRecord* record) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process and otherwise null,
  // so the exercise works on the instance the session uses and never loads one of its own. The
  // handle is kept open so that the resolved pointers stay valid.
  void* handle = dlopen(library_path.c_str(), RTLD_NOW | RTLD_NOLOAD);  // never closed
  if (handle == nullptr) return false;
#define KAVRO_EXERCISE_RESOLVE(name)                                     \
  fn->name = reinterpret_cast<decltype(fn->name)>(dlsym(handle, #name)); \
  if (fn->name == nullptr) record->missing_exports.push_back(#name);
  KAVRO_EXERCISE_EXPORTS(KAVRO_EXERCISE_RESOLVE)
#undef KAVRO_EXERCISE_RESOLVE
  fn->head_tracker_open = static_cast<bool*>(dlsym(handle, "isHeadTrackerInit"));
  // A missing flag is not listed among the missing exports; Toggle sees the null pointer and
  // leaves that tracker alone.
  fn->gesture_tracker_open = static_cast<bool*>(dlsym(handle, "isGestureTrackerInit"));
  return true;
}

// Looks in both lists because the exercise and the session each record the exports they failed to
// find themselves.
bool Missing(const SessionRecord& r, const std::string& name) {
  for (const std::string& missing : r.exercise.missing_exports)
    if (missing == name) return true;
  for (const std::string& missing : r.missing_exports)
    if (missing == name) return true;
  return false;
}

// Why the exercise did not run: the session's reason, or the watchdog's end
// of a session that hung before it.
std::string LeftOut(const SessionRecord& r) {
  // A recorded reason wins over the stall, since it was set on purpose before the exercise could
  // run. The last answer covers a session that ended early without either.
  if (!r.exercise.left_out.empty()) return r.exercise.left_out;
  if (r.stalled) return "the session hung before the exercise ended (session.watchdog)";
  return "the session ended before it";
}

// Why no call of the session reached a filled slot.
std::string WhyNotReached(const SessionRecord& r, const std::string& slot) {
  // The tests run from the most particular reason to the most general, and the first that fits is
  // given. A camera slot with the camera off is therefore explained by the option, not by a
  // missing export or a left-out exercise.
  if (CameraSlot(slot) && r.options.camera == CameraMode::kOff)
    return "the camera is off: --camera off";
  // Plausible toggles the head tracker only when it finds it open, so with the exercise run, no
  // call means it was closed then.
  if ((slot == "openHeadTracker" || slot == "closeHeadTracker") && r.exercise.ran)
    return "the XR plug-in never opened the head tracker, which is its to open";
  if (!LeftToSessionSteps(slot) && !r.exercise.ran)
    return "the exercise was left out: " + LeftOut(r);
  // The export is named by the map where the slot has another name: getConfigByName is explained
  // through getGlassCalFile.
  const auto other = ExportOfSlot().find(slot);
  const std::string& export_name = other != ExportOfSlot().end() ? other->second : slot;
  if (Missing(r, export_name)) return "the library does not export " + export_name;
  return "the library's " + export_name + " did not call it";
}

// An unreached slot does not fail this check: the status stays passed and the note lists each such
// slot with its reason. Without the runtime's report there are no counts to go by, so the check
// does not apply.
InspectedCheck SlotsExercised(const SessionRecord& r) {
  InspectedCheck check;
  check.name = "slots.exercised";
  if (!r.inspection.runtime_read) {
    check.status = "not_applicable";
    check.text = "the inspecting runtime's report was not read";
    return check;
  }
  int filled = 0;
  std::vector<std::string> unreached;
  for (const InspectedTiming& slot : r.inspection.slots) {
    // Empty slots are skipped and do not enter the total, since a runtime need not fill them all.
    if (!slot.filled) continue;
    ++filled;
    if (slot.calls == 0) unreached.push_back(slot.name + " (" + WhyNotReached(r, slot.name) + ")");
  }
  // A report without this value counts as 0 reserved slots, and so does text that does not begin
  // with a number.
  const int reserved = std::atoi(r.inspection.Value("runtime.reserved_filled", "0").c_str());
  if (filled == 0 && reserved == 0) {
    check.status = "not_applicable";
    check.text = "the runtime filled no slot";
    return check;
  }
  check.status = "passed";
  // With 30 filled slots of which 2 had no calls, the text reads "28 of 30 filled slots called".
  check.text =
      Format("%d of %d filled slots called", filled - static_cast<int>(unreached.size()), filled);
  if (!r.exercise.ran) check.text += "; the exercise was left out: " + LeftOut(r);
  std::string note;
  for (const std::string& one : unreached) note += (note.empty() ? "" : "; ") + one;
  if (reserved > 0) {
    // Reserved slots are counted apart from the filled ones above and are not part of the "N of M"
    // figure.
    note += Format("%s%d reserved slot%s filled (the library never calls a reserved slot)",
                   note.empty() ? "" : "; ", reserved, reserved == 1 ? "" : "s");
  }
  if (!note.empty()) check.note = "not reached: " + note;
  return check;
}

// Reports only, like the slots' check: entry points without a call go into the note and the status
// stays passed. Those the plug-in does not export are left out of the count and the note.
InspectedCheck PluginExercised(const SessionRecord& r) {
  InspectedCheck check;
  check.name = "plugin.exercised";
  check.of_plugin = true;
  if (!r.inspection.plugin_read) {
    check.status = "not_applicable";
    check.text = "the inspecting plug-in's report was not read";
    return check;
  }
  int exported = 0;
  std::string note;
  for (const InspectedCalls& entry : r.inspection.entry_points) {
    if (!entry.resolved) continue;
    ++exported;
    if (entry.calls == 0) note += (note.empty() ? "" : ", ") + entry.name;
  }
  check.status = "passed";
  check.text = Format("the plug-in's %d exported entry points", exported);
  if (!note.empty()) {
    check.note = "not called: " + note;
    // Added only when something was not called, because a left-out exercise may be the reason for
    // it.
    if (!r.exercise.ran) check.note += " (the exercise was left out: " + LeftOut(r) + ")";
  }
  return check;
}

// Reaching the end of the exercise is itself the evidence that nothing crashed, so ran is tested
// first. What remains to judge are the overruns SkeletonCam recorded, and any one of them fails
// the check.
InspectedCheck EdgeInputs(const SessionRecord& r) {
  InspectedCheck check;
  check.name = "edge_inputs";
  if (!r.exercise.ran) {
    check.status = "not_applicable";
    check.text = "the exercise was left out: " + LeftOut(r);
    return check;
  }
  // Compared as text, with "1" standing in when the report lacks the value, so only a stated 0
  // makes the check not apply.
  if (r.inspection.runtime_read && r.inspection.Value("runtime.slots_filled", "1") == "0") {
    check.status = "not_applicable";
    check.text = "the runtime filled no slot";
    return check;
  }
  // Faults from the plausible phase land in the same list, because Hand(0) runs SkeletonCam there
  // too.
  if (!r.exercise.edge_faults.empty()) {
    check.status = "failed";
    for (const std::string& fault : r.exercise.edge_faults)
      check.text += (check.text.empty() ? "" : "; ") + fault;
    return check;
  }
  check.status = "passed";
  check.text =
      "hand indices out of range, zero counts, an empty and a long text, the time stamp 0 and "
      "every configuration key answered without a crash or a write past a bound the host sees";
  return check;
}

}  // namespace

void ExerciseSlots(const std::string& library_path, bool sample_plugin,
                   SlotExerciseRecord* record) {
  // Must live until both phases are done, as Exercise keeps a reference to it.
  Exports fn;
  if (!ResolveExports(library_path, &fn, record)) {
    record->left_out = "the library could not be reached by name";
    return;
  }
  Exercise exercise(fn, sample_plugin, record);
  // The plausible calls come first, so that they meet the settings the session left and not the
  // ones the edge inputs change.
  exercise.Plausible();
  exercise.Edges();
  // An empty reason means the restart is wanted; a caller that wants it skipped sets the reason
  // beforehand. It runs after both phases.
  if (record->preview_restart.left_out.empty()) {
    // Resolved separately because these preview functions are not in the exercise's export list. A
    // missing one is passed on as a null pointer.
    void* handle = dlopen(library_path.c_str(), RTLD_NOW | RTLD_NOLOAD);  // never closed
    const PreviewExports preview = {
        reinterpret_cast<decltype(PreviewExports::set_callback)>(
            dlsym(handle, "setOnCameraDataUpdate")),
        reinterpret_cast<void (*)()>(dlsym(handle, "clearOnCameraDataUpdate")),
        reinterpret_cast<void (*)()>(dlsym(handle, "startCameraPreview")),
        reinterpret_cast<void (*)()>(dlsym(handle, "stopCameraPreview"))};
    ExercisePreviewRestart(preview, &record->preview_restart);
  }
  // Set last, so a crash or hang in any phase leaves it false and the checks then say that the
  // exercise was left out.
  record->ran = true;
}

// Call it once the inspectors' findings are in the record, since the first three checks read them.
// Each check is appended, so a second call would add them all again.
void AddSlotExerciseChecks(SessionRecord* record) {
  record->inspection.checks.push_back(SlotsExercised(*record));
  record->inspection.checks.push_back(PluginExercised(*record));
  record->inspection.checks.push_back(EdgeInputs(*record));
  if (!record->exercise.ran)
    record->exercise.preview_restart.left_out = "the exercise was left out: " + LeftOut(*record);
  // Comes after the reason above is filled in, so that SecondStartCheck finds it in the record
  // when the exercise did not run.
  record->inspection.checks.push_back(SecondStartCheck(*record));
}

}  // namespace kavro::simhost
