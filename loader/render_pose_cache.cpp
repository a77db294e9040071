#include "loader/render_pose_cache.h"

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

PoseRecord g_render;
PoseRecord g_render_pys;

}  // namespace kavro::pose_cache
