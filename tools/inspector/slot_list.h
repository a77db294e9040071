// The runtime table's slots as the inspector names and groups them, derived
// from the slot list: each slot's name, whether the library calls it, and
// the slots the library calls for every rendered frame.
#ifndef KAVRO_INSPECTOR_SLOT_LIST_H
#define KAVRO_INSPECTOR_SLOT_LIST_H

#include "kavroxr/runtime_api.h"

namespace kavro::inspector {

inline constexpr int kSlotCount = KAVRO_RUNTIME_SLOT_COUNT;

struct SlotEntry {
  int index;
  const char* name;
  bool callable;  // false for the reserved slots, which the library never calls
};

inline constexpr SlotEntry kSlots[kSlotCount] = {
#define KAVRO_INSPECTOR_SLOT_(index, name, ...) {index, #name, true},
#define KAVRO_INSPECTOR_RESERVED_(index, name) {index, #name, false},
    KAVRO_RUNTIME_SLOTS(KAVRO_INSPECTOR_SLOT_, KAVRO_INSPECTOR_RESERVED_)
#undef KAVRO_INSPECTOR_SLOT_
#undef KAVRO_INSPECTOR_RESERVED_
};

constexpr bool SlotsInIndexOrder() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (kSlots[i].index != i) return false;
  }
  return true;
}
static_assert(SlotsInIndexOrder(), "the slot list runs from 0 to 82 in order");

// The render frame: vsync, the head pose and its derived pose (the pose the
// frame is rendered with), the hand count and each hand's pinch state and
// skeleton.
inline constexpr int kPerFrameSlots[] = {
    KAVRO_SLOT_getHeadPose,
    KAVRO_SLOT_getHeadPosePys,
    KAVRO_SLOT_getVsyncData,
    KAVRO_SLOT_prepareTrackingHandNum,
    KAVRO_SLOT_getTrackingHandNum,
    KAVRO_SLOT_getTrackingHandPinchState,
    KAVRO_SLOT_getTrackingHandSkeletonCAM,
};

constexpr bool IsPerFrameSlot(int index) {
  for (int slot : kPerFrameSlots) {
    if (slot == index) return true;
  }
  return false;
}

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_SLOT_LIST_H
