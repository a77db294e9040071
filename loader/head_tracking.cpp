// Head tracking: the tracking type, the tracker's open flag, pose fetches,
// recentring, tracking state, the debug text, and the post-processing of
// poses by type and warm-up.
#include "kavroxr/api/head_tracking.h"

#include "base/log.h"
#include "base/shared_global.h"
#include "kavroxr/api/runtime_loader.h"
#include "loader/deferred_slot_calls.h"
#include "loader/java_queries.h"
#include "loader/output_buffers.h"
#include "loader/pose_fetch.h"
#include "loader/render_pose_cache.h"
#include "loader/slot_call.h"
#include "loader/tracker_switch.h"

// Ordering: headTrackingType and count are values alone, read and written
// on any thread with relaxed accesses (nothing else is read through them);
// isHeadTrackerInit is the head tracker's flag (loader/tracker_switch.h).
extern "C" {
KAVRO_EXPORT int32_t headTrackingType = 0;
KAVRO_EXPORT bool isHeadTrackerInit = false;
KAVRO_EXPORT int32_t count = 10;
}

namespace {

namespace rt = kavro::rt;
namespace pose_cache = kavro::pose_cache;

constexpr const char kSlamNotInitialized[] = "Slam Not Initialized";

// processHeadPose's tracking types.
constexpr int32_t kOrientationOnly = 1;
constexpr int32_t kPositionOnly = 2;
constexpr int32_t kNoTracking = 3;

kavro::TrackerSwitch g_head_tracker(&isHeadTrackerInit, &rt::Get<&RuntimeApi::openHeadTracker>,
                                    &rt::Get<&RuntimeApi::closeHeadTracker>);

void Blank(RuntimePose* pose) {
  pose->orientation = kavro::kIdentityOrientation;
  pose->position = kavro::kZeroPosition;
}

// Takes one step of the warm-up: true while calls are still to be blanked.
// The counter stops at zero, so it can never wrap back to a positive value,
// and concurrent callers each take a step of their own.
bool TakeWarmUpStep() {
  int32_t remaining = kavro::LoadShared<kavro::kRelaxed>(count);
  while (remaining > 0) {
    if (kavro::CompareExchangeShared<kavro::kRelaxed, kavro::kRelaxed>(count, &remaining,
                                                                       remaining - 1)) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

void setHeadTrackingType(int32_t type) {
  KAVRO_LOGI("setHeadTrackingType-%d", type);
  kavro::StoreShared<kavro::kRelaxed>(headTrackingType, type);
  rt::Call<&RuntimeApi::setHeadTrackingType>(type);
}

int32_t getHeadTrackingType(void) { return kavro::LoadShared<kavro::kRelaxed>(headTrackingType); }

void setSlamCoordinateSystem(int32_t value) {
  KAVRO_LOGI("setSlamCoordinateSystem-%d", value);
  rt::Call<&RuntimeApi::setSlamCoordinateSystem>(value);
}

void openHeadTracker(void) {
  KAVRO_LOGI("openHeadTracker-%d", g_head_tracker.IsOpen() ? 1 : 0);
  kavro::CallSlotOutsideLocks([] { g_head_tracker.Open(); });
}

void closeHeadTracker(void) {
  KAVRO_LOGI("closeHeadTracker-%d", g_head_tracker.IsOpen() ? 1 : 0);
  // Asked on every call: while the screen is off the tracker stays open.
  if (kavro::IsScreenOffPaused()) return;
  kavro::CallSlotOutsideLocks([] { g_head_tracker.Close(); });
}

void recenterHeadPose(void) {
  KAVRO_LOGI("recenterHeadPose");
  rt::Call<&RuntimeApi::recenterHeadPose>(1);
}

void recenterHeadPoseYPR(void) {
  KAVRO_LOGI("recenterHeadPoseYPR");
  rt::Call<&RuntimeApi::recenterHeadPose>(0);
}

int32_t getSlamState(void) { return rt::CallOr<&RuntimeApi::getSlamState>(1); }

const char* getDebugInfo(void) {
  const auto slot = rt::Get<&RuntimeApi::getDebugInfo>();
  if (slot == nullptr) return kSlamNotInitialized;
  // Without the buffers (no surface) the runtime is not handed one, and the
  // answer is the one for an absent runtime.
  const char* text = kavro::buffers::FillOutputBuffer(
      kavro::buffers::OutputBuffer::kDebugInfo,
      [slot](char* buffer, int32_t capacity) { slot(buffer, capacity); });
  return text != nullptr ? text : kSlamNotInitialized;
}

void getHeadPose(int64_t timestamp, Position3f* position, Quaternion4f* orientation) {
  kavro::CopyPose(kavro::FetchPose<&RuntimeApi::getHeadPose>(timestamp), position, orientation);
}

void getHeadPoseWithFlag(int32_t flag, int64_t timestamp, Position3f* position,
                         Quaternion4f* orientation) {
  const RuntimePose pose = kavro::FetchPose<&RuntimeApi::getHeadPose>(timestamp);
  kavro::CopyPose(pose, position, orientation);
  if (flag != 1) return;
  pose_cache::Store(pose_cache::RenderCell(), timestamp, pose);
  const RuntimePose derived = kavro::FetchPose<&RuntimeApi::getHeadPosePys>(timestamp);
  pose_cache::Store(pose_cache::RenderPysCell(), timestamp, derived);
}

void getHistoryHeadPoseRHS(int64_t timestamp, Position3f* position, Quaternion4f* orientation) {
  kavro::CopyPose(kavro::FetchPose<&RuntimeApi::getHistoryHeadPoseRHS>(timestamp), position,
                  orientation);
}

void getHistoryHeadPosePysRHS(int64_t timestamp, Position3f* position, Quaternion4f* orientation) {
  kavro::CopyPose(kavro::FetchPose<&RuntimeApi::getHistoryHeadPosePysRHS>(timestamp), position,
                  orientation);
}

void getHeadPoseOriginRHS(int64_t timestamp, Position3f* position, Quaternion4f* orientation) {
  kavro::CopyPose(kavro::FetchPose<&RuntimeApi::getHeadPoseOriginRHS>(timestamp), position,
                  orientation);
}

void getHeadPoseOffsetRHS(Position3f* position, Quaternion4f* orientation) {
  RuntimePose pose = kavro::kIdentityPose;
  rt::Call<&RuntimeApi::getHeadPoseOffsetRHS>(&pose);
  kavro::CopyPose(pose, position, orientation);
}

int64_t getHeadPoseRHS(Position3f* position, Quaternion4f* orientation) {
  return pose_cache::Load(pose_cache::RenderCell(), position, orientation);
}

int64_t getHeadPosePysRHS(Position3f* position, Quaternion4f* orientation) {
  return pose_cache::Load(pose_cache::RenderPysCell(), position, orientation);
}

void processHeadPose(RuntimePose* pose) {
  const int32_t type = kavro::LoadShared<kavro::kRelaxed>(headTrackingType);
  if (type == kOrientationOnly || type == kNoTracking) pose->position = kavro::kZeroPosition;
  if (type == kPositionOnly || type == kNoTracking) {
    pose->orientation = kavro::kIdentityOrientation;
  }
  // Acquire: pairs with the runtime search's release store (a flag alone).
  if (kavro::LoadShared<kavro::kAcquire>(isTerrabox)) return;
  // Elsewhere the first poses after start are unreliable: the first ten
  // calls made while tracking is on come back as the identity pose.
  if (type == kNoTracking || TakeWarmUpStep()) Blank(pose);
}

}  // extern "C"
