#include "loader/render_pose_cache.h"

#include "kavroxr/api/head_tracking.h"
#include "loader/sequence_lock.h"

extern "C" {
KAVRO_EXPORT int64_t timestampRender = 0;
KAVRO_EXPORT Position3f positionRender = {0.0f, 0.0f, 0.0f};
// The cache starts as the all-zero quaternion, not the identity.
KAVRO_EXPORT Quaternion4f orientationRender = {0.0f, 0.0f, 0.0f, 0.0f};
KAVRO_EXPORT int64_t timestampRenderPys = 0;
KAVRO_EXPORT Position3f positionRenderPys = {0.0f, 0.0f, 0.0f};
KAVRO_EXPORT Quaternion4f orientationRenderPys = {0.0f, 0.0f, 0.0f, 0.0f};
}

namespace kavro::pose_cache {
namespace {

// One cached pose: its exported globals and the counter that guards them.
struct Cell {
  int64_t* timestamp;
  Position3f* position;
  Quaternion4f* orientation;
  SequenceLock* lock;
};

SequenceLock g_render_lock;
SequenceLock g_render_pys_lock;

Cell CellOf(Which which) {
  if (which == Which::kRender) {
    return {&timestampRender, &positionRender, &orientationRender, &g_render_lock};
  }
  return {&timestampRenderPys, &positionRenderPys, &orientationRenderPys, &g_render_pys_lock};
}

}  // namespace

// The time stamp first, then the position, then the orientation, as outside
// readers of the globals have always seen them written.
void Store(Which which, int64_t timestamp, const RuntimePose& pose) {
  const Cell cell = CellOf(which);
  cell.lock->Write([&] {
    StoreGuarded(cell.timestamp, timestamp);
    StoreGuarded(&cell.position->x, pose.position.x);
    StoreGuarded(&cell.position->y, pose.position.y);
    StoreGuarded(&cell.position->z, pose.position.z);
    StoreGuarded(&cell.orientation->x, pose.orientation.x);
    StoreGuarded(&cell.orientation->y, pose.orientation.y);
    StoreGuarded(&cell.orientation->z, pose.orientation.z);
    StoreGuarded(&cell.orientation->w, pose.orientation.w);
  });
}

CachedPose Load(Which which) {
  const Cell cell = CellOf(which);
  CachedPose copy;
  cell.lock->Read([&] {
    copy.timestamp = LoadGuarded(cell.timestamp);
    copy.position.x = LoadGuarded(&cell.position->x);
    copy.position.y = LoadGuarded(&cell.position->y);
    copy.position.z = LoadGuarded(&cell.position->z);
    copy.orientation.x = LoadGuarded(&cell.orientation->x);
    copy.orientation.y = LoadGuarded(&cell.orientation->y);
    copy.orientation.z = LoadGuarded(&cell.orientation->z);
    copy.orientation.w = LoadGuarded(&cell.orientation->w);
  });
  return copy;
}

}  // namespace kavro::pose_cache
