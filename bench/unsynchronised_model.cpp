/*
 * Each function looks up its slot in the runtime table when called and, if the table or slot is
 * null, falls back to an identity pose, a zero, the last vsync estimate or an untouched buffer.
 * Direct and ThroughAddress set the one table pointer and hand out two instantiations that differ
 * only in how they reach it. Both share the plain globals for vsync and cached poses, so calls
 * that touch those must not overlap across threads.
 */
#include "bench/unsynchronised_model.h"

#include "bench/bench_runtime.h"

namespace unsynchronised_model {

// Outside the anonymous namespace, so that the compiler must keep every store
// to them (as it must for the library's exported globals) and cannot know the
// value of the table's address.
struct CachedPose {
  int64_t timestamp;
  Position3f position;
  Quaternion4f orientation;
};
CachedPose g_render;
CachedPose g_render_pys;
VsyncData g_vsync;
RuntimeApi* g_table = nullptr;
RuntimeApi** g_table_address = &g_table;

namespace {

// Orientation comes first, so the 1.0f is the quaternion's w.
constexpr RuntimePose kIdentity = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

// kThroughAddress: each function first reads where the table pointer is, as
// code in a shared library reads an exported variable through its global
// offset table; otherwise it reads a global of this executable directly.
template <bool kThroughAddress>
struct Functions {
  static RuntimeApi* const* TablePointer() { return kThroughAddress ? g_table_address : &g_table; }

  __attribute__((noinline)) static VsyncData GetVsyncData() {
    const RuntimeApi* table = *TablePointer();
    if (table == nullptr || table->getVsyncData == nullptr) return g_vsync;
    const double latest = static_cast<double>(table->getVsyncData());
    double period = g_vsync.vsyncPeriodNs;
    if (period == 0.0) period = 1000000000.0 / 60.0;
    const double previous = g_vsync.vsyncTimestampNs;
    // Only a forward step of at most 19999999 ns replaces the period: stamps 100000000 then
    // 111111111 give 11111111, while a step of 33333333 keeps the old period. A previous stamp
    // below 1, such as zero, gives no step to measure.
    if (previous >= 1.0 && previous < latest && latest - previous <= 19999999.0) {
      period = latest - previous;
    }
    g_vsync.vsyncPeriodNs = period;
    g_vsync.vsyncTimestampNs = latest;
    return VsyncData{{}, period, latest};
  }

  __attribute__((noinline)) static void GetHeadPoseWithFlag(int32_t flag, int64_t timestamp,
                                                            Position3f* position,
                                                            Quaternion4f* orientation) {
    RuntimeApi* const* table = TablePointer();
    // A slot that is absent or writes nothing leaves the identity pose.
    RuntimePose pose = kIdentity;
    if (*table != nullptr && (*table)->getHeadPose != nullptr) {
      (*table)->getHeadPose(timestamp, &pose);
    }
    *position = pose.position;
    *orientation = pose.orientation;
    // Other flags still fill the outputs but leave both cached poses alone.
    if (flag != 1) return;
    g_render = {timestamp, pose.position, pose.orientation};
    RuntimePose derived = kIdentity;
    // Loaded afresh, since the table pointer may have changed during the getHeadPose call.
    if (*table != nullptr && (*table)->getHeadPosePys != nullptr) {
      (*table)->getHeadPosePys(timestamp, &derived);
    }
    g_render_pys = {timestamp, derived.position, derived.orientation};
  }

  __attribute__((noinline)) static int32_t GetTrackingHandNum() {
    RuntimeApi* const* table = TablePointer();
    // The count is read only after the prepare slot has run; without that slot the answer is 0
    // even if a count slot exists.
    if (*table == nullptr || (*table)->prepareTrackingHandNum == nullptr) return 0;
    (*table)->prepareTrackingHandNum();
    if (*table == nullptr || (*table)->getTrackingHandNum == nullptr) return 0;
    return (*table)->getTrackingHandNum();
  }

  __attribute__((noinline)) static int32_t GetTrackingHandPinchState(int32_t hand) {
    const RuntimeApi* table = *TablePointer();
    if (table == nullptr || table->getTrackingHandPinchState == nullptr) return 0;
    return table->getTrackingHandPinchState(hand);
  }

  __attribute__((noinline)) static void GetTrackingHandSkeletonCAM(void* buffer, int32_t hand) {
    const RuntimeApi* table = *TablePointer();
    if (table == nullptr || table->getTrackingHandSkeletonCAM == nullptr) return;
    table->getTrackingHandSkeletonCAM(hand, buffer);
  }

  static paths::MapFunctions All() {
    // Filled by position, so this order must match the members of paths::MapFunctions.
    return {&GetVsyncData, &GetHeadPoseWithFlag, &GetTrackingHandNum, &GetTrackingHandPinchState,
            &GetTrackingHandSkeletonCAM};
  }
};

}  // namespace

paths::MapFunctions Direct() {
  g_table = bench_runtime::TrivialSlotsTable();
  return Functions<false>::All();
}

paths::MapFunctions ThroughAddress() {
  g_table = bench_runtime::TrivialSlotsTable();
  return Functions<true>::All();
}

}  // namespace unsynchronised_model
