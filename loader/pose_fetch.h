// The runtime pose fetch shared by the head and phone pose getters: a local
// record pre-filled with the identity pose, so that an empty slot (or a
// runtime that writes nothing) leaves orientation (0, 0, 0, 1) and position
// (0, 0, 0).
#ifndef KAVRO_LOADER_POSE_FETCH_H
#define KAVRO_LOADER_POSE_FETCH_H

#include <cstdint>

#include "kavroxr/runtime_api.h"
#include "loader/slot_call.h"

namespace kavro {

inline constexpr RuntimePose kIdentityPose = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
inline constexpr Quaternion4f kIdentityOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Position3f kZeroPosition = {0.0f, 0.0f, 0.0f};

// The pose that Slot gives for timestamp (the slot's int32 result is not
// used).
template <auto Slot>
inline RuntimePose FetchPose(int64_t timestamp) {
  RuntimePose pose = kIdentityPose;
  rt::Call<Slot>(timestamp, &pose);
  return pose;
}

inline void CopyPose(const RuntimePose& pose, Position3f* position, Quaternion4f* orientation) {
  *position = pose.position;
  *orientation = pose.orientation;
}

}  // namespace kavro

#endif  // KAVRO_LOADER_POSE_FETCH_H
