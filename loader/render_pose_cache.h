// The render pose cache: the pose getHeadPoseWithFlag fetched for rendering
// and the derived pose for the same time stamp, each kept in its exported
// globals under a sequence counter of its own. A reader always gets one whole
// update (time stamp, position and orientation stored together), never
// blocks, never allocates and never reaches the runtime.
//
// Inline: these run on every rendered frame, inside the exported functions.
#ifndef KAVRO_LOADER_RENDER_POSE_CACHE_H
#define KAVRO_LOADER_RENDER_POSE_CACHE_H

#include <cstdint>

#include "kavroxr/api/head_tracking.h"
#include "kavroxr/runtime_api.h"
#include "loader/sequence_lock.h"

namespace kavro::pose_cache {

// One cached pose: its exported globals and the counter that guards them.
struct Cell {
  int64_t* timestamp;
  Position3f* position;
  Quaternion4f* orientation;
  SequenceLock* lock;
};

extern SequenceLock g_render_lock;
extern SequenceLock g_render_pys_lock;

inline Cell RenderCell() {
  return {&timestampRender, &positionRender, &orientationRender, &g_render_lock};
}
inline Cell RenderPysCell() {
  return {&timestampRenderPys, &positionRenderPys, &orientationRenderPys, &g_render_pys_lock};
}

// The time stamp first, then the position, then the orientation, as outside
// readers of the globals have always seen them written.
KAVRO_ALWAYS_INLINE void Store(const Cell& cell, int64_t timestamp, const RuntimePose& pose) {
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

// Copies the pose to the caller's storage and returns its time stamp. An
// overlapped copy is simply made again, so the caller ends with one update.
KAVRO_ALWAYS_INLINE int64_t Load(const Cell& cell, Position3f* position,
                                 Quaternion4f* orientation) {
  int64_t timestamp = 0;
  Position3f p;
  Quaternion4f q;
  cell.lock->Read([&] {
    timestamp = LoadGuarded(cell.timestamp);
    p.x = LoadGuarded(&cell.position->x);
    p.y = LoadGuarded(&cell.position->y);
    p.z = LoadGuarded(&cell.position->z);
    q.x = LoadGuarded(&cell.orientation->x);
    q.y = LoadGuarded(&cell.orientation->y);
    q.z = LoadGuarded(&cell.orientation->z);
    q.w = LoadGuarded(&cell.orientation->w);
  });
  *position = p;
  *orientation = q;
  return timestamp;
}

}  // namespace kavro::pose_cache

#endif  // KAVRO_LOADER_RENDER_POSE_CACHE_H
