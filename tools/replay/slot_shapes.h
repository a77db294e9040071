// The shapes of the runtime's slots a replay tells apart, from each slot's
// signature in the slot list: the pose slots that take a time stamp (answered
// by the pose rule), the text slots (a buffer and its capacity) and the
// configuration slot (a key, a buffer and its capacity), whose capacity
// describes the caller's buffer, not what it asks.
#ifndef KAVRO_REPLAY_SLOT_SHAPES_H
#define KAVRO_REPLAY_SLOT_SHAPES_H

#include <cstdint>
#include <type_traits>

#include "kavroxr/runtime_api.h"

namespace kavro::replay {

template <typename Fn>
struct SlotShape;
template <typename R, typename... A>
struct SlotShape<R (*)(A...)> {
  using Fn = R (*)(A...);
  static constexpr bool kTimedPose = std::is_same_v<Fn, int32_t (*)(int64_t, RuntimePose*)>;
  static constexpr bool kText = std::is_same_v<Fn, int32_t (*)(char*, int32_t)>;
  static constexpr bool kConfig = std::is_same_v<Fn, int32_t (*)(const char*, char*, int32_t)>;
  // The argument that gives a buffer's capacity, or -1.
  static constexpr int kCapacityArgument = kText ? 1 : kConfig ? 2 : -1;
};

inline constexpr bool kTimedPoseSlots[KAVRO_RUNTIME_SLOT_COUNT] = {
#define KAVRO_REPLAY_SHAPE_(index, name, result, params) SlotShape<result(*) params>::kTimedPose,
#define KAVRO_REPLAY_NO_SHAPE_(index, name) false,
    KAVRO_RUNTIME_SLOTS(KAVRO_REPLAY_SHAPE_, KAVRO_REPLAY_NO_SHAPE_)
#undef KAVRO_REPLAY_SHAPE_
#undef KAVRO_REPLAY_NO_SHAPE_
};

inline constexpr int kCapacityArguments[KAVRO_RUNTIME_SLOT_COUNT] = {
#define KAVRO_REPLAY_CAPACITY_(index, name, result, params) \
  SlotShape<result(*) params>::kCapacityArgument,
#define KAVRO_REPLAY_NO_CAPACITY_(index, name) -1,
    KAVRO_RUNTIME_SLOTS(KAVRO_REPLAY_CAPACITY_, KAVRO_REPLAY_NO_CAPACITY_)
#undef KAVRO_REPLAY_CAPACITY_
#undef KAVRO_REPLAY_NO_CAPACITY_
};

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_SLOT_SHAPES_H
