#include "bench/unsynchronised_model.h"

#include "bench/lean_runtime.h"

namespace unsynchronised_model {

// Outside the anonymous namespace: the compiler must keep every store to
// them, as it must for the library's exported globals.
struct CachedPose {
  int64_t timestamp;
  Position3f position;
  Quaternion4f orientation;
};
CachedPose g_render;
CachedPose g_render_pys;
VsyncData g_vsync;

namespace {

RuntimeApi* g_table = nullptr;

constexpr RuntimePose kIdentity = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

__attribute__((noinline)) VsyncData GetVsyncData() {
  const RuntimeApi* table = g_table;
  if (table == nullptr || table->getVsyncData == nullptr) return g_vsync;
  const double latest = static_cast<double>(table->getVsyncData());
  double period = g_vsync.vsyncPeriodNs;
  if (period == 0.0) period = 1000000000.0 / 60.0;
  const double previous = g_vsync.vsyncTimestampNs;
  if (previous >= 1.0 && previous < latest && latest - previous <= 19999999.0) {
    period = latest - previous;
  }
  g_vsync.vsyncPeriodNs = period;
  g_vsync.vsyncTimestampNs = latest;
  return VsyncData{{}, period, latest};
}

__attribute__((noinline)) void GetHeadPoseWithFlag(int32_t flag, int64_t timestamp,
                                                   Position3f* position,
                                                   Quaternion4f* orientation) {
  RuntimePose pose = kIdentity;
  if (g_table != nullptr && g_table->getHeadPose != nullptr) g_table->getHeadPose(timestamp, &pose);
  *position = pose.position;
  *orientation = pose.orientation;
  if (flag != 1) return;
  g_render = {timestamp, pose.position, pose.orientation};
  RuntimePose derived = kIdentity;
  if (g_table != nullptr && g_table->getHeadPosePys != nullptr) {
    g_table->getHeadPosePys(timestamp, &derived);
  }
  g_render_pys = {timestamp, derived.position, derived.orientation};
}

__attribute__((noinline)) int32_t GetTrackingHandNum() {
  if (g_table == nullptr || g_table->prepareTrackingHandNum == nullptr) return 0;
  g_table->prepareTrackingHandNum();
  if (g_table->getTrackingHandNum == nullptr) return 0;
  return g_table->getTrackingHandNum();
}

__attribute__((noinline)) int32_t GetTrackingHandPinchState(int32_t hand) {
  if (g_table == nullptr || g_table->getTrackingHandPinchState == nullptr) return 0;
  return g_table->getTrackingHandPinchState(hand);
}

__attribute__((noinline)) void GetTrackingHandSkeletonCAM(void* buffer, int32_t hand) {
  if (g_table == nullptr || g_table->getTrackingHandSkeletonCAM == nullptr) return;
  g_table->getTrackingHandSkeletonCAM(hand, buffer);
}

}  // namespace

paths::MapFunctions Functions() {
  g_table = lean::Table();
  return {&GetVsyncData, &GetHeadPoseWithFlag, &GetTrackingHandNum, &GetTrackingHandPinchState,
          &GetTrackingHandSkeletonCAM};
}

}  // namespace unsynchronised_model
