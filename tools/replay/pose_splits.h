// Which calls split which pose tracks: a call that changes what the
// tracker's later poses mean ends the segment of its tracks' recorded
// answers (pose_track.h), so that a replay never blends a pose from before
// it with one from after it.
//
// The head's tracks (every pose slot that takes a time stamp but the
// phone's) split at a recentre of the head pose (either mode), a change of
// the SLAM coordinate system or of the head tracking type, and the head
// tracker's close and open. The phone's track splits at a recentre of the
// phone pose.
#ifndef KAVRO_REPLAY_POSE_SPLITS_H
#define KAVRO_REPLAY_POSE_SPLITS_H

#include "kavroxr/runtime_api.h"

namespace kavro::replay {

enum PoseGroup { kHeadPoses = 0, kPhonePoses = 1, kPoseGroups = 2 };

// The group of a pose slot that takes a time stamp.
constexpr PoseGroup PoseGroupOf(int slot) {
  return slot == KAVRO_SLOT_getPhonePose ? kPhonePoses : kHeadPoses;
}

// The group a slot's call splits, or -1 when it splits none.
constexpr int SplitGroupOf(int slot) {
  switch (slot) {
    case KAVRO_SLOT_recenterHeadPose:
    case KAVRO_SLOT_setSlamCoordinateSystem:
    case KAVRO_SLOT_setHeadTrackingType:
    case KAVRO_SLOT_openHeadTracker:
    case KAVRO_SLOT_closeHeadTracker:
      return kHeadPoses;
    case KAVRO_SLOT_recenterPhonePose:
      return kPhonePoses;
    default:
      return -1;
  }
}

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_POSE_SPLITS_H
