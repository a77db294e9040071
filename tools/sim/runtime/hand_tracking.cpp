// Two tracked hands in front of the glasses' camera, left (index 0) and
// right (index 1), while the gesture tracker is open.
//
// Hand frames come at 30 Hz: prepareTrackingHandNum takes the latest one,
// and every getter answers from it, so that one frame's answers agree. Each
// hand has a fixed skeleton of 21 joints (wrist, then four joints for each of
// the five fingers) whose fingers curl and open, a pinch whose thumb-index
// distance swings between 5 and 75 mm, and a gesture that changes every two
// seconds. Buffer layouts: common/sim_interfaces.h.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "tools/sim/common/sim_interfaces.h"
#include "tools/sim/runtime/sim_runtime.h"

namespace kavro::simrt {
namespace {

constexpr int kHands = 2;
// Skeleton writes indices 0 to 20 and Verts reads index 9, so this must stay at least 21. It also
// fixes how many bytes the skeleton getters copy into a caller's buffer.
constexpr int kJoints = KAVRO_SIM_HAND_JOINTS;
constexpr int kVerts = KAVRO_SIM_HAND_VERTS;
// Integer division gives 33,333,333 ns; hand frame time stamps are multiples of this.
constexpr int64_t kHandFrameNs = 1000000000LL / 30;
constexpr float kDefaultPinchThreshold = 0.02f;

// One instance serves the whole process. The mutex guards the fields below it and is not
// recursive, so a function that holds it must not call a helper that locks it again, such as
// FrameTime or ValidHand. The settings outlive a close and apply again after the next open.
struct HandState {
  std::mutex mutex;
  bool open = false;
  int32_t max_hands = kHands;
  int64_t frame_ns = 0;  // time stamp of the hand frame taken by prepare
  float pinch_threshold = kDefaultPinchThreshold;
  int32_t use_dsp = 0, fish_eye = 0, adjustor_a = 0, adjustor_b = 0;
};

HandState& State() {
  // Allocated once and never deleted, so a getter called late during process exit still finds a
  // live mutex.
  static auto* state = new HandState();
  return *state;
}

// Takes the mutex itself. Seconds, and through it PinchDistance, Skeleton and RootRotation, end up
// here, so call none of them with the mutex held.
int64_t FrameTime() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().frame_ns;
}

// The gate of the per-hand getters: it fails while the tracker is closed, for a negative index,
// and for an index at or above the configured maximum. With max_hands at 1, only hand 0 passes.
bool ValidHand(int32_t hand) {
  HandState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.open && hand >= 0 && hand < std::min(kHands, s.max_hands);
}

double Seconds() { return static_cast<double>(FrameTime()) * 1e-9; }

// Follows the frame time alone and is not measured between Skeleton's joints, so changing the
// finger model does not change the pinch. The swing takes 2 s: for hand 0 the distance is 0.04 m
// at t = 0, 0.075 m at 0.5 s and 0.005 m at 1.5 s. The 1.3 rad offset keeps the two hands out of
// step.
float PinchDistance(int32_t hand) {
  const double t = Seconds();
  return static_cast<float>(0.04 + 0.035 * std::sin(2.0 * kPi * 0.5 * t + hand * 1.3));
}

// The wrist in camera space (metres, the camera looking down -z).
void WristPosition(int32_t hand, double t, float out[3]) {
  const double side = hand == 0 ? -1.0 : 1.0;
  // The swings are small against the offsets: the wrist stays 0.12 to 0.18 m to its own side and
  // 0.37 to 0.43 m in front of the camera, so the hands never cross or come behind it.
  out[0] = static_cast<float>(side * 0.15 + 0.03 * std::sin(2.0 * kPi * 0.3 * t + hand));
  out[1] = static_cast<float>(-0.20 + 0.02 * std::sin(2.0 * kPi * 0.4 * t));
  out[2] = static_cast<float>(-0.40 + 0.03 * std::cos(2.0 * kPi * 0.25 * t + hand));
}

// Builds the joints in metres in OpenGL camera axes; callers convert afterwards if they need other
// axes. The hand index is not checked here, so callers run ValidHand first.
void Skeleton(int32_t hand, float out[kJoints][3]) {
  const double t = Seconds();
  const double side = hand == 0 ? -1.0 : 1.0;
  const double curl = 0.5 + 0.5 * std::sin(2.0 * kPi * 0.5 * t + hand * 1.3);  // 0 open, 1 fist
  float wrist[3];
  WristPosition(hand, t, wrist);
  std::memcpy(out[0], wrist, sizeof(wrist));
  for (int finger = 0; finger < 5; ++finger) {
    // Places the fingers 22 mm apart around the middle one and mirrors the order between hands:
    // finger 0 sits at -0.044 m from the wrist on the left hand and at +0.044 m on the right.
    const double spread = (finger - 2) * 0.022 * -side;
    double x = wrist[0] + spread, y = wrist[1] + 0.05, z = wrist[2];
    double bend = 0.0;
    for (int joint = 0; joint < 4; ++joint) {
      const double length = joint == 0 ? 0.04 : 0.025;
      // The bend adds up along the finger, so each segment turns further than the one before. At
      // full curl the angles are 0.45, 0.9, 1.35 and 1.8 rad, which folds the tip back down and
      // towards the camera; at curl 0 the finger points straight up.
      bend += curl * 0.45;
      y += length * std::cos(bend);
      z += length * std::sin(bend);
      // Index 0 is the wrist, so finger 2 starts at 1 + 2 * 4 = 9 and the last joint of finger 4
      // is 20.
      float* p = out[1 + finger * 4 + joint];
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = static_cast<float>(z);
    }
  }
}

// Expects OpenGL axes, where points in front have negative z; a point already passed through
// ToCameraAxes would end up with the clamped depth. The 0.8 matches the focal length of 0.8 image
// widths that the camera reports, and the 2 stretches half an image to 1. For example, x = 0.15 at
// depth 0.4 gives 0.6. The third value is the depth in metres, not a normalised one.
void ToNdc(const float cam[3], float ndc[3]) {
  // The floor of 1 cm keeps the divisions below from hitting zero or flipping sign.
  const double depth = cam[2] < -0.01f ? -cam[2] : 0.01;
  ndc[0] = static_cast<float>(0.8 * 2.0 * cam[0] / depth);
  ndc[1] = static_cast<float>(0.8 * 2.0 * cam[1] / depth);
  ndc[2] = static_cast<float>(depth);
}

// The hands are modelled in OpenGL's camera axes (x right, y up, looking
// down -z), the axes of the _GLAxis getters. The CAM getters use the
// camera's own axes (x right, y down, z forward): a half turn about x.
void ToCameraAxes(float p[3]) {
  // Both signs must change together: negating only one axis would mirror the hand instead of
  // turning it.
  p[1] = -p[1];
  p[2] = -p[2];
}
void ToCameraAxesRotation(float q[4]) {
  // The same half turn applied to a quaternion in x, y, z, w order: its vector part turns like a
  // point, while w stays as it is.
  q[1] = -q[1];
  q[2] = -q[2];
}

void RootRotation(int32_t hand, float q[4]) {
  // The first angle swings by 0.3 rad over 5 s, the second is fixed, and the third is mirrored
  // between the hands.
  const EulerAngles a{0.3 * std::sin(2.0 * kPi * 0.2 * Seconds() + hand), 0.2,
                      hand == 0 ? 0.4 : -0.4};
  const MotionPose p = PoseFromAngles(a);
  q[0] = static_cast<float>(p.qx);
  q[1] = static_cast<float>(p.qy);
  q[2] = static_cast<float>(p.qz);
  q[3] = static_cast<float>(p.qw);
}

void OpenGestureTracker() {
  HandState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.open = true;
  // Rounds down to the start of the current hand frame: 100,000,000 ns becomes 3 * 33,333,333 =
  // 99,999,999. Setting it here gives the getters a frame even before the first prepare call.
  s.frame_ns = BootTimeNs() / kHandFrameNs * kHandFrameNs;
  SIMRT_LOGI("gesture tracker opened");
}

void CloseGestureTracker() {
  HandState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.open = false;
  SIMRT_LOGI("gesture tracker closed");
}

void PrepareTrackingHandNum() {
  HandState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Two calls within the same 1/30 s yield the same time stamp and so the same hands. While the
  // tracker is closed the last time stamp is kept.
  if (s.open) s.frame_ns = BootTimeNs() / kHandFrameNs * kHandFrameNs;
}

int32_t GetTrackingHandNum() {
  HandState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.open ? std::min(kHands, s.max_hands) : 0;
}

int32_t GetTrackingHandLrHand(int32_t hand) { return ValidHand(hand) ? hand : -1; }
int32_t GetTrackingHandOrientation(int32_t hand) { return ValidHand(hand) ? 0 : -1; }

// 0 none, 1 open palm, 2 fist, 3 point, 4 victory: two seconds each.
int32_t GetTrackingGestureType(int32_t hand) {
  if (!ValidHand(hand)) return -1;
  // The hand index shifts the cycle by one step: at 7 s, 7 / 2 gives 3, so hand 0 shows 3 and hand
  // 1 shows 4.
  return static_cast<int32_t>((FrameTime() / 2000000000LL + hand) % 5);
}

int32_t GetTrackingHandPinchState(int32_t hand) {
  if (!ValidHand(hand)) return -1;
  float threshold;
  {
    // The lock must end with this block, because PinchDistance locks the same mutex to read the
    // frame time and would otherwise deadlock.
    std::lock_guard<std::mutex> lock(State().mutex);
    threshold = State().pinch_threshold;
  }
  return PinchDistance(hand) < threshold ? 1 : 0;
}

int32_t GetTrackingHandCombineGestureType(int32_t hand) {
  if (!ValidHand(hand)) return -1;
  // Both hands must pinch; the argument is only checked for validity. With one hand allowed, the
  // state of hand 1 is -1 and the result is 0.
  return GetTrackingHandPinchState(0) == 1 && GetTrackingHandPinchState(1) == 1 ? 1 : 0;
}

float GetTrackingHandPinchDistance(int32_t hand) {
  // A real distance never falls below about 5 mm, so 0 can only mean an invalid hand.
  return ValidHand(hand) ? PinchDistance(hand) : 0.0f;
}
int32_t GetTrackingHandVertsNum() { return kVerts; }
int32_t GetTrackingHandSkeletonNum() { return kJoints; }

// Like the other buffer getters, it leaves the buffer untouched for an invalid hand. The caller
// must provide room for kJoints * 3 floats; copying from a local array means the buffer needs no
// particular alignment.
void SkeletonCam(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float joints[kJoints][3];
  Skeleton(hand, joints);
  for (auto& joint : joints) ToCameraAxes(joint);
  std::memcpy(buf, joints, sizeof(joints));
}

void SkeletonCamGl(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float joints[kJoints][3];
  Skeleton(hand, joints);
  std::memcpy(buf, joints, sizeof(joints));
}

void SkeletonNdc(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float joints[kJoints][3], ndc[kJoints][3];
  Skeleton(hand, joints);
  // Projects the joints straight from OpenGL axes, as ToNdc needs them.
  for (int i = 0; i < kJoints; ++i) ToNdc(joints[i], ndc[i]);
  std::memcpy(buf, ndc, sizeof(ndc));
}

// The vertices: a ring around the palm centre (wrist and finger roots).
void Verts(int32_t hand, float out[kVerts][3]) {
  float joints[kJoints][3];
  Skeleton(hand, joints);
  // Joint 9 is the root of the middle finger, so this is the midpoint between it and the wrist.
  const float cx = (joints[0][0] + joints[9][0]) / 2, cy = (joints[0][1] + joints[9][1]) / 2,
              cz = (joints[0][2] + joints[9][2]) / 2;
  for (int i = 0; i < kVerts; ++i) {
    // Dividing by kVerts keeps the last angle short of a full turn, so the first vertex is not
    // repeated.
    const double a = 2.0 * kPi * i / kVerts;
    out[i][0] = cx + static_cast<float>(0.04 * std::cos(a));
    out[i][1] = cy + static_cast<float>(0.04 * std::sin(a));
    out[i][2] = cz;
  }
}

void VertsCam(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float verts[kVerts][3];
  Verts(hand, verts);
  for (auto& v : verts) ToCameraAxes(v);
  std::memcpy(buf, verts, sizeof(verts));
}

void VertsCamGl(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float verts[kVerts][3];
  Verts(hand, verts);
  std::memcpy(buf, verts, sizeof(verts));
}

void VertsNdc(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float verts[kVerts][3], ndc[kVerts][3];
  Verts(hand, verts);
  for (int i = 0; i < kVerts; ++i) ToNdc(verts[i], ndc[i]);
  std::memcpy(buf, ndc, sizeof(ndc));
}

void RootRotationGl(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float q[4];
  RootRotation(hand, q);
  std::memcpy(buf, q, sizeof(q));
}

void RootRotationCam(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float q[4];
  RootRotation(hand, q);
  ToCameraAxesRotation(q);
  std::memcpy(buf, q, sizeof(q));
}

void RootRotationEuler(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float q[4];
  RootRotation(hand, q);
  const EulerAngles a = AnglesFromQuaternion(q[0], q[1], q[2], q[3]);
  // The angles are in radians; dividing by kDegree hands them out in degrees.
  const float euler[3] = {static_cast<float>(a.yaw / kDegree),
                          static_cast<float>(a.pitch / kDegree),
                          static_cast<float>(a.roll / kDegree)};
  std::memcpy(buf, euler, sizeof(euler));
}

void RootRotationAxisCam(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float q[4];
  RootRotation(hand, q);
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // Each row is one of the hand's x, y and z axes after the rotation, which makes the rows the
  // columns of the usual rotation matrix. The formulas hold for a unit quaternion.
  const float axes[3][3] = {
      {static_cast<float>(1 - 2 * (y * y + z * z)), static_cast<float>(2 * (x * y + w * z)),
       static_cast<float>(2 * (x * z - w * y))},
      {static_cast<float>(2 * (x * y - w * z)), static_cast<float>(1 - 2 * (x * x + z * z)),
       static_cast<float>(2 * (y * z + w * x))},
      {static_cast<float>(2 * (x * z + w * y)), static_cast<float>(2 * (y * z - w * x)),
       static_cast<float>(1 - 2 * (x * x + y * y))}};
  std::memcpy(buf, axes, sizeof(axes));
}

void StableAnchorPoint(int32_t hand, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float wrist[3];
  // Rounding the time down holds the point still: any frame from 12.0 s up to 13 s uses t = 12.
  WristPosition(hand, std::floor(Seconds()), wrist);  // moves once a second
  std::memcpy(buf, wrist, sizeof(wrist));
}

void SkeletonRotationAll(int32_t hand, int32_t /*space*/, void* buf) {
  if (buf == nullptr || !ValidHand(hand)) return;
  float q[4];
  RootRotation(hand, q);
  float all[kJoints][4];
  // The joints carry no rotation of their own: each gets the root's quaternion, so the finger curl
  // shows only in the positions.
  for (auto& joint : all) std::memcpy(joint, q, sizeof(q));
  std::memcpy(buf, all, sizeof(all));
}

// Needs no open tracker: it gives 0 before the first open and the last frame's time after a close.
int64_t GetCurrentFrameTimeStamp() { return FrameTime(); }

void SetMaxHandNum(int32_t n) {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Out-of-range values are pulled in, so 5 becomes 2 and -1 becomes 0; at 0 every hand index is
  // invalid.
  State().max_hands = std::clamp(n, 0, kHands);
}

void SetUseDsp(int32_t value) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().use_dsp = value;
}

void SetUseFishEyeDistort(int32_t value) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().fish_eye = value;
}

void SetGestureLogLevel(const char* level) {
  // Passing a null pointer to %s is undefined, hence the substitute text.
  SIMRT_LOGI("gesture log level %s", level != nullptr ? level : "(none)");
}

void SetUseSkeletonAdjustor(int32_t a, int32_t b) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().adjustor_a = a;
  State().adjustor_b = b;
}

// The first value scales the pinch threshold; the second is kept for the
// release hysteresis a real tracker would have.
void SetPinchSensitivity(float sensitivity, float /*release*/) {
  std::lock_guard<std::mutex> lock(State().mutex);
  // A sensitivity of 2 gives 0.04 m. Zero, negative and NaN values fail the comparison and restore
  // the default. As the distance swings between 5 and 75 mm, a factor above about 3.75 reports a
  // constant pinch and one below about 0.25 none.
  State().pinch_threshold =
      sensitivity > 0.0f ? kDefaultPinchThreshold * sensitivity : kDefaultPinchThreshold;
}

}  // namespace

void FillHandTracking(RuntimeApi* table) {
  table->setUseDsp = &SetUseDsp;
  table->setUseFishEyeDistort = &SetUseFishEyeDistort;
  table->openGestureTracker = &OpenGestureTracker;
  table->closeGestureTracker = &CloseGestureTracker;
  table->prepareTrackingHandNum = &PrepareTrackingHandNum;
  table->getTrackingHandNum = &GetTrackingHandNum;
  table->getTrackingHandLrHand = &GetTrackingHandLrHand;
  table->getTrackingHandOrientation = &GetTrackingHandOrientation;
  table->getTrackingGestureType = &GetTrackingGestureType;
  table->getTrackingHandCombineGestureType = &GetTrackingHandCombineGestureType;
  table->getTrackingHandPinchState = &GetTrackingHandPinchState;
  table->getTrackingHandPinchDistance = &GetTrackingHandPinchDistance;
  table->getTrackingHandVertsNum = &GetTrackingHandVertsNum;
  table->getTrackingHandSkeletonNum = &GetTrackingHandSkeletonNum;
  table->getTrackingHandVertsNDC = &VertsNdc;
  table->getTrackingHandVertsCAM = &VertsCam;
  table->getTrackingHandSkeletonNDC = &SkeletonNdc;
  table->getTrackingHandSkeletonCAM = &SkeletonCam;
  table->getTrackingHandRootRotation = &RootRotationCam;
  table->getTrackingHandRootRotationEuler = &RootRotationEuler;
  table->getTrackingHandRootRotationAxisCAM = &RootRotationAxisCam;
  table->getTrackingHandStableAnchorPoint = &StableAnchorPoint;
  table->getCurrentFrameTimeStamp = &GetCurrentFrameTimeStamp;
  table->setMaxHandNum = &SetMaxHandNum;
  table->getTrackingHandSkeletonRotationAll = &SkeletonRotationAll;
  table->setGestureLogLevel = &SetGestureLogLevel;
  table->setUseSkeletonAdjustor = &SetUseSkeletonAdjustor;
  table->setPinchSensitivity = &SetPinchSensitivity;
  // The plain CAM slots for vertices, skeleton and root rotation get the converting functions,
  // these the unconverted ones. The signatures are the same, so the compiler would not notice a
  // swap that flips y and z.
  table->getTrackingHandVertsCAM_GLAxis = &VertsCamGl;
  table->getTrackingHandSkeletonCAM_GLAxis = &SkeletonCamGl;
  table->getTrackingHandRootRotation_GLAxis = &RootRotationGl;
  table->getTrackingHandRootRotationEuler_GLAxis = &RootRotationEuler;
  table->getTrackingHandRootRotationAxisCAM_GLAxis = &RootRotationAxisCam;
  table->getTrackingHandSkeletonRotationAll_GLAxis = &SkeletonRotationAll;
}

}  // namespace kavro::simrt
