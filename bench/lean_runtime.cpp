/*
 * Stands in for the device runtime with slots that do almost no work, so that timings show the
 * cost of the calls around them. MakeTable fills a RuntimeApi with these functions, and Install
 * publishes it through the global runtimeApi. Pose, hand and skeleton slots answer from fixed
 * data, while the vsync stamp advances on each call. For the camera, the slot stores the handler
 * it is given, CameraHandler hands it to whoever plays the runtime, and ManagedFrameCallback
 * counts the frames that come out.
 */
#include "bench/lean_runtime.h"

#include <atomic>
#include <cstring>

#include "kavroxr/api/runtime_loader.h"

namespace lean {
namespace {

// What the runtime would have computed for the latest frame; the slots copy
// it out.
constexpr RuntimePose kHeadPose = {{0.0120f, -0.7071f, 0.0031f, 0.7070f}, {0.25f, 1.62f, -0.05f}};
// Differs from kHeadPose in every component, so a result shows which slot filled it.
constexpr RuntimePose kDerivedPose = {{0.0118f, -0.7069f, 0.0030f, 0.7072f},
                                      {0.24f, 1.60f, -0.04f}};

Skeleton MakeSkeleton(float offset) {
  Skeleton s{};
  for (int j = 0; j < kSkeletonJoints; ++j) {
    // With offset -0.15, joint 0 is at (-0.15, -0.2, 0.35) and joint 1 at (-0.14, -0.195, 0.35).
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

uint8_t g_seen_bytes[2];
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
  // Advances before returning, so two calls never get the same stamp.
  g_vsync_stamp += kVsyncStepNs;
  return g_vsync_stamp;
}

__attribute__((noinline)) void PrepareTrackingHandNum() {}

__attribute__((noinline)) int32_t GetTrackingHandNum() { return 2; }

__attribute__((noinline)) int32_t GetTrackingHandPinchState(int32_t hand) {
  // The mask keeps the index inside the array for any argument: 2 reads entry 0, and -1 reads
  // entry 1.
  return g_pinch_states[hand & 1];
}

__attribute__((noinline)) void GetTrackingHandSkeletonCAM(int32_t hand, void* buffer) {
  // Writes a full Skeleton, so the caller's buffer must be at least that large.
  std::memcpy(buffer, &kSkeletons[hand & 1], sizeof(Skeleton));
}

__attribute__((noinline)) void SetOnCameraDataUpdate(KavroCameraDataHandler handler,
                                                     void* /*user_data*/) {
  // Pairs with the acquire load in CameraHandler. Storing null leaves no handler registered.
  g_camera_handler.store(handler, std::memory_order_release);
}

RuntimeApi MakeTable() {
  // Slots not assigned below stay null.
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

}  // namespace

RuntimeApi* Table() {
  static RuntimeApi table = MakeTable();
  return &table;
}

// The release store makes the filled table visible to a thread that reads the pointer with
// acquire.
void Install() { __atomic_store_n(&runtimeApi, Table(), __ATOMIC_RELEASE); }

KavroCameraDataHandler CameraHandler() { return g_camera_handler.load(std::memory_order_acquire); }

__attribute__((noinline)) void ManagedFrameCallback(uint8_t* data, uint32_t size, int32_t /*width*/,
                                                    int32_t /*height*/, int64_t /*value*/) {
  // Without the size check, size - 1 would wrap to 4294967295 for an empty frame.
  if (data != nullptr && size != 0) {
    g_seen_bytes[0] = data[0];
    g_seen_bytes[1] = data[size - 1];
  }
  // Called by one thread at a time (the library calls it under its camera
  // lock): a plain increment, no read-modify-write to weigh on either side.
  g_delivered.store(g_delivered.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Nothing resets the count, so compare two readings.
uint64_t DeliveredFrames() { return g_delivered.load(std::memory_order_relaxed); }

}  // namespace lean
