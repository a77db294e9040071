/*
 * Supplies two runtime tables to run the comparisons against: one whose slots hand out constants,
 * and one that predicts poses and snapshots hand results. MakePredictingTable() starts from what
 * MakeTable() fills and replaces the pose and hand slots. Install() publishes a table through the
 * library's global pointer, and a frame handler registered through the camera slot is read back
 * with CameraHandler(). In the predicting table the hand queries answer from the last snapshot, so
 * prepareTrackingHandNum has to run before them. ManagedFrameCallback() ends the camera path and
 * keeps the count DeliveredFrames() returns.
 */
#include "bench/bench_runtime.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "kavroxr/api/runtime_loader.h"

namespace bench_runtime {
namespace {

// What the runtime would have computed for the latest frame; the slots copy
// it out.
constexpr RuntimePose kHeadPose = {{0.0120f, -0.7071f, 0.0031f, 0.7070f}, {0.25f, 1.62f, -0.05f}};
constexpr RuntimePose kDerivedPose = {{0.0118f, -0.7069f, 0.0030f, 0.7072f},
                                      {0.24f, 1.60f, -0.04f}};

Skeleton MakeSkeleton(float offset) {
  Skeleton s{};
  for (int j = 0; j < kSkeletonJoints; ++j) {
    s.joints[j][0] = offset + 0.01f * static_cast<float>(j);
    s.joints[j][1] = -0.2f + 0.005f * static_cast<float>(j);
    s.joints[j][2] = 0.35f;
  }
  return s;
}
const Skeleton kSkeletons[2] = {MakeSkeleton(-0.15f), MakeSkeleton(0.15f)};

int64_t g_vsync_stamp = 1'000'000'000;
int32_t g_pinch_states[2] = {0, 1};
std::atomic<KavroCameraDataHandler> g_camera_handler{nullptr};

const uint8_t* g_last_data = nullptr;
uint32_t g_last_size = 0;
std::atomic<uint64_t> g_delivered{0};

__attribute__((noinline)) int32_t GetHeadPose(int64_t /*timestamp*/, RuntimePose* pose) {
  *pose = kHeadPose;
  return 0;
}

__attribute__((noinline)) int32_t GetHeadPosePys(int64_t /*timestamp*/, RuntimePose* pose) {
  *pose = kDerivedPose;
  return 0;
}

// Single-threaded use only: the vsync comparisons run on one thread.
__attribute__((noinline)) int64_t GetVsyncData() {
  g_vsync_stamp += kVsyncStepNs;
  return g_vsync_stamp;
}

__attribute__((noinline)) void PrepareTrackingHandNum() {}

__attribute__((noinline)) int32_t GetTrackingHandNum() { return 2; }

// The mask keeps the index inside the two entries whatever the caller passes: hand 2 reads entry 0
// and hand -1 reads entry 1.
__attribute__((noinline)) int32_t GetTrackingHandPinchState(int32_t hand) {
  return g_pinch_states[hand & 1];
}

__attribute__((noinline)) void GetTrackingHandSkeletonCAM(int32_t hand, void* buffer) {
  std::memcpy(buffer, &kSkeletons[hand & 1], sizeof(Skeleton));
}

// A later registration replaces the earlier one, and null clears it. The release store pairs with
// the acquire load in CameraHandler().
__attribute__((noinline)) void SetOnCameraDataUpdate(KavroCameraDataHandler handler,
                                                     void* /*user_data*/) {
  g_camera_handler.store(handler, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// The predicting runtime.

// The tracker's latest sample: time, position, velocity, orientation and
// angular rate (radians per second, body frame).
struct TrackedSample {
  int64_t time_ns;
  float position[3];
  float velocity[3];
  float orientation[4];  // x, y, z, w
  float angular_rate[3];
};
// A little before the time stamps the benchmarks ask for.
constexpr int64_t kSampleTimeNs = 4'992'000'000;
// Same position and orientation as kHeadPose, so at the sample's own time the prediction gives the
// trivial slot's pose, up to normalisation.
constexpr TrackedSample kHeadSample = {kSampleTimeNs,
                                       {0.25f, 1.62f, -0.05f},
                                       {0.01f, 0.0f, -0.02f},
                                       {0.0120f, -0.7071f, 0.0031f, 0.7070f},
                                       {0.05f, 0.8f, -0.02f}};
constexpr TrackedSample kDerivedSample = {kSampleTimeNs,
                                          {0.24f, 1.60f, -0.04f},
                                          {0.01f, 0.0f, -0.02f},
                                          {0.0118f, -0.7069f, 0.0030f, 0.7072f},
                                          {0.05f, 0.8f, -0.02f}};

void Predict(const TrackedSample& s, int64_t timestamp, RuntimePose* pose) {
  // Subtracts as integers first: a float near 5e9 moves in steps of 512, which would blur the
  // stamps, while the difference for stamp 5'000'000'000 is 8'000'000 ns, so dt is 0.008 s.
  float dt = static_cast<float>(timestamp - s.time_ns) * 1e-9f;
  // A stamp older than the sample gives the sample's own pose, and one more than 50 ms ahead gives
  // the pose at 50 ms, so a far-off stamp cannot carry the pose away.
  dt = std::fmin(std::fmax(dt, 0.0f), 0.05f);
  for (int i = 0; i < 3; ++i) {
    (&pose->position.x)[i] = s.position[i] + s.velocity[i] * dt;
  }
  // q * (w dt / 2, 1), normalised: the small-angle step of the rotation.
  const float hx = 0.5f * dt * s.angular_rate[0];
  const float hy = 0.5f * dt * s.angular_rate[1];
  const float hz = 0.5f * dt * s.angular_rate[2];
  const float* q = s.orientation;
  // The step multiplies q from the right because the rate is in the body frame. Its w is 1, which
  // is why one component of q enters each line unscaled.
  const float x = q[3] * hx + q[0] + q[1] * hz - q[2] * hy;
  const float y = q[3] * hy - q[0] * hz + q[1] + q[2] * hx;
  const float z = q[3] * hz + q[0] * hy - q[1] * hx + q[2];
  const float w = q[3] - q[0] * hx - q[1] * hy - q[2] * hz;
  // With a unit q the step can only lengthen the quaternion, so the root is at least about 1 and
  // the division is well defined.
  const float scale = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
  pose->orientation = {x * scale, y * scale, z * scale, w * scale};
}

__attribute__((noinline)) int32_t PredictHeadPose(int64_t timestamp, RuntimePose* pose) {
  Predict(kHeadSample, timestamp, pose);
  return 0;
}

__attribute__((noinline)) int32_t PredictHeadPosePys(int64_t timestamp, RuntimePose* pose) {
  Predict(kDerivedSample, timestamp, pose);
  return 0;
}

// The hand tracker's latest results, and the snapshot the queries of one
// frame answer from.
struct HandResults {
  int32_t count;
  int32_t pinch_states[2];
  Skeleton skeletons[2];
};
HandResults g_latest_hands = {2, {0, 1}, {MakeSkeleton(-0.15f), MakeSkeleton(0.15f)}};
// All zero until the first SnapshotHands(), so a count query before it reports no hands.
HandResults g_frame_hands;

// Takes no lock: the snapshot and the queries have to run on one thread or be ordered by the
// caller.
__attribute__((noinline)) void SnapshotHands() {
  std::memcpy(&g_frame_hands, &g_latest_hands, sizeof g_frame_hands);
}

__attribute__((noinline)) int32_t SnapshotHandCount() { return g_frame_hands.count; }

__attribute__((noinline)) int32_t SnapshotPinchState(int32_t hand) {
  return g_frame_hands.pinch_states[hand & 1];
}

__attribute__((noinline)) void SnapshotSkeleton(int32_t hand, void* buffer) {
  std::memcpy(buffer, &g_frame_hands.skeletons[hand & 1], sizeof(Skeleton));
}

RuntimeApi MakePredictingTable();

// ---------------------------------------------------------------------------

RuntimeApi MakeTable() {
  RuntimeApi table{};
  table.getHeadPose = &GetHeadPose;
  table.getHeadPosePys = &GetHeadPosePys;
  table.getVsyncData = &GetVsyncData;
  table.prepareTrackingHandNum = &PrepareTrackingHandNum;
  table.getTrackingHandNum = &GetTrackingHandNum;
  table.getTrackingHandPinchState = &GetTrackingHandPinchState;
  table.getTrackingHandSkeletonCAM = &GetTrackingHandSkeletonCAM;
  table.setOnCameraDataUpdate = &SetOnCameraDataUpdate;
  return table;
}

// The four hand slots are replaced together, since three of them read what the first one fills.
// The vsync stamp and the camera handler stay shared with the trivial table.
RuntimeApi MakePredictingTable() {
  RuntimeApi table = MakeTable();
  table.getHeadPose = &PredictHeadPose;
  table.getHeadPosePys = &PredictHeadPosePys;
  table.prepareTrackingHandNum = &SnapshotHands;
  table.getTrackingHandNum = &SnapshotHandCount;
  table.getTrackingHandPinchState = &SnapshotPinchState;
  table.getTrackingHandSkeletonCAM = &SnapshotSkeleton;
  return table;
}

}  // namespace

RuntimeApi* TrivialSlotsTable() {
  static RuntimeApi table = MakeTable();
  return &table;
}

RuntimeApi* PredictingTable() {
  static RuntimeApi table = MakePredictingTable();
  return &table;
}

// Release order makes the filled slots visible to a thread that loads the pointer with acquire.
// The pointer is stored, not the table's contents, so the table must outlive its use.
void Install(RuntimeApi* table) { __atomic_store_n(&runtimeApi, table, __ATOMIC_RELEASE); }

KavroCameraDataHandler CameraHandler() { return g_camera_handler.load(std::memory_order_acquire); }

__attribute__((noinline)) void ManagedFrameCallback(uint8_t* data, uint32_t size, int32_t /*width*/,
                                                    int32_t /*height*/, int64_t /*value*/) {
  g_last_data = data;
  g_last_size = size;
  // Called by one thread at a time (the library calls it under its camera
  // lock): a plain increment, no read-modify-write to weigh on either side.
  g_delivered.store(g_delivered.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

uint64_t DeliveredFrames() { return g_delivered.load(std::memory_order_relaxed); }

}  // namespace bench_runtime
