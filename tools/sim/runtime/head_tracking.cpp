// Head and phone tracking of the simulated glasses.
//
// Every pose is the scripted motion at the asked time stamp, seen from the
// reference that the last recentre set (none at start). History poses are
// the same function at a past time; the origin pose ignores the reference;
// the offset pose is the reference itself; the derived ("Pys") pose is the
// orientation alone, as an inertial-only tracker would give it. The SLAM
// state and the debug text follow the tracker: idle, initialising for half a
// second after opening, then tracking.
#include <cstdio>
#include <mutex>

#include "tools/sim/runtime/sim_runtime.h"

namespace kavro::simrt {
namespace {

constexpr int32_t kSlamIdle = 0;
constexpr int32_t kSlamInitialising = 1;
constexpr int32_t kSlamTracking = 2;
constexpr int64_t kInitialisingNs = 500000000;

struct HeadState {
  std::mutex mutex;
  bool open = false;
  int64_t opened_at_ns = 0;
  bool recentred = false;
  MotionPose reference{0, 0, 0, 1, 0, 0, 0};
  MotionPose reference_inverse{0, 0, 0, 1, 0, 0, 0};
  int32_t recentre_count = 0;
  int32_t tracking_type = 0;
  int32_t coordinate_system = 0;
  bool phone_open = false;
  bool phone_recentred = false;
  MotionPose phone_reference_inverse{0, 0, 0, 1, 0, 0, 0};
};

HeadState& State() {
  static auto* state = new HeadState();
  return *state;
}

// The head pose at t as the tracker reports it; false while it is closed.
bool TrackedPose(int64_t t, bool apply_reference, MotionPose* out) {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) return false;
  const MotionPose raw = ScriptedHeadPose(t);
  // Without a recentre the pose is the scripted motion exactly, bit for bit.
  *out = apply_reference && s.recentred ? Compose(s.reference_inverse, raw) : raw;
  return true;
}

void OpenHeadTracker() {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.open) return;
  s.open = true;
  s.opened_at_ns = BootTimeNs();
  SIMRT_LOGI("head tracker opened");
}

void CloseHeadTracker() {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) return;
  s.open = false;
  SIMRT_LOGI("head tracker closed");
}

int32_t GetHeadPose(int64_t t, RuntimePose* pose) {
  MotionPose p{};
  if (!TrackedPose(t, true, &p)) return -1;
  WritePose(p, pose);
  return 0;
}

int32_t GetHeadPosePys(int64_t t, RuntimePose* pose) {
  MotionPose p{};
  if (!TrackedPose(t, true, &p)) return -1;
  p.px = p.py = p.pz = 0.0;
  WritePose(p, pose);
  return 0;
}

int32_t GetHeadPoseOrigin(int64_t t, RuntimePose* pose) {
  MotionPose p{};
  if (!TrackedPose(t, false, &p)) return -1;
  WritePose(p, pose);
  return 0;
}

void GetHeadPoseOffset(RuntimePose* pose) {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  WritePose(s.reference, pose);
}

// Mode 1 takes the whole current pose as the new reference; mode 0 only its
// heading (yaw) and position, so that the horizon stays level.
void RecenterHeadPose(int32_t mode) {
  const int64_t now = BootTimeNs();
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  MotionPose reference = ScriptedHeadPose(now);
  if (mode != 1) {
    EulerAngles a = ScriptedAngles(now);
    MotionPose yaw_only = PoseFromAngles(EulerAngles{a.yaw, 0.0, 0.0});
    yaw_only.px = reference.px;
    yaw_only.py = reference.py;
    yaw_only.pz = reference.pz;
    reference = yaw_only;
  }
  s.reference = reference;
  s.reference_inverse = Inverse(reference);
  s.recentred = true;
  ++s.recentre_count;
  SIMRT_LOGI("head pose recentred (mode %d)", mode);
}

void SetHeadTrackingType(int32_t type) {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.tracking_type = type;
}

void SetSlamCoordinateSystem(int32_t value) {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.coordinate_system = value;
}

// Tracking starts kInitialisingNs after the tracker opened.
bool StillInitialising(int64_t open_for_ns) { return open_for_ns < kInitialisingNs; }

int32_t GetSlamState() {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) return kSlamIdle;
  return StillInitialising(BootTimeNs() - s.opened_at_ns) ? kSlamInitialising : kSlamTracking;
}

int32_t GetDebugInfo(char* buffer, int32_t capacity) {
  char text[256];
  {
    HeadState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.open) {
      std::snprintf(text, sizeof(text), "slam idle: head tracker not opened");
    } else {
      const int64_t open_for_ns = BootTimeNs() - s.opened_at_ns;
      std::snprintf(text, sizeof(text),
                    "slam %s for %.2f s; %d recentres; tracking type %d; coordinates %d",
                    StillInitialising(open_for_ns) ? "initialising" : "tracking",
                    static_cast<double>(open_for_ns) * 1e-9, s.recentre_count, s.tracking_type,
                    s.coordinate_system);
    }
  }
  return CopyText(text, buffer, capacity);
}

void OpenPhoneTracker() {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.phone_open = true;
}

void ClosePhoneTracker() {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.phone_open = false;
}

int32_t GetPhonePose(int64_t t, RuntimePose* pose) {
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.phone_open) return -1;
  const MotionPose raw = ScriptedPhonePose(t);
  WritePose(s.phone_recentred ? Compose(s.phone_reference_inverse, raw) : raw, pose);
  return 0;
}

void RecenterPhonePose(int32_t mode) {
  const int64_t now = BootTimeNs();
  HeadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  MotionPose reference = ScriptedPhonePose(now);
  if (mode != 1) reference.px = reference.py = reference.pz = 0.0;  // orientation only
  s.phone_reference_inverse = Inverse(reference);
  s.phone_recentred = true;
}

}  // namespace

void FillHeadTracking(RuntimeApi* table) {
  table->openHeadTracker = &OpenHeadTracker;
  table->closeHeadTracker = &CloseHeadTracker;
  table->getHeadPose = &GetHeadPose;
  table->recenterHeadPose = &RecenterHeadPose;
  table->getHeadPosePys = &GetHeadPosePys;
  table->getHistoryHeadPoseRHS = &GetHeadPose;
  table->getHistoryHeadPosePysRHS = &GetHeadPosePys;
  table->getHeadPoseOriginRHS = &GetHeadPoseOrigin;
  table->getHeadPoseOffsetRHS = &GetHeadPoseOffset;
  table->setHeadTrackingType = &SetHeadTrackingType;
  table->setSlamCoordinateSystem = &SetSlamCoordinateSystem;
  table->getSlamState = &GetSlamState;
  table->getDebugInfo = &GetDebugInfo;
  table->openPhoneTracker = &OpenPhoneTracker;
  table->closePhoneTracker = &ClosePhoneTracker;
  table->getPhonePose = &GetPhonePose;
  table->recenterPhonePose = &RecenterPhonePose;
}

}  // namespace kavro::simrt
