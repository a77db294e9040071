// The render pose cache: the pose getHeadPoseWithFlag fetched for rendering
// and the derived pose for the same time stamp, each kept in its exported
// globals under a sequence counter of its own. A reader always gets one whole
// update (time stamp, position and orientation stored together), never
// blocks, never allocates and never reaches the runtime.
#ifndef KAVRO_LOADER_RENDER_POSE_CACHE_H
#define KAVRO_LOADER_RENDER_POSE_CACHE_H

#include <cstdint>

#include "kavroxr/runtime_api.h"

namespace kavro::pose_cache {

struct CachedPose {
  int64_t timestamp;
  Position3f position;
  Quaternion4f orientation;
};

enum class Which { kRender, kRenderPys };

void Store(Which which, int64_t timestamp, const RuntimePose& pose);
CachedPose Load(Which which);

}  // namespace kavro::pose_cache

#endif  // KAVRO_LOADER_RENDER_POSE_CACHE_H
