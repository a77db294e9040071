// The runtime table's slots as every tool sees them, derived once from the
// slot list (kavroxr/runtime_api.h): each slot's name, whether the library
// calls it, and for each parameter the role it plays in a call. The
// inspector's wrappers check and record by these roles, the capture names
// and sizes its buffers by them, and the replay answers by them.
#ifndef KAVRO_TOOLS_FOUNDATION_SLOT_MODEL_H
#define KAVRO_TOOLS_FOUNDATION_SLOT_MODEL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "kavroxr/runtime_api.h"

namespace kavro::tools {

inline constexpr int kSlotCount = KAVRO_RUNTIME_SLOT_COUNT;

// What a parameter is to the call.
enum class Role : uint8_t {
  kPlainValue,    // an integer, enum, float or text the caller passes (a capacity too)
  kTimeStamp,     // the boot-clock time a pose is asked for
  kOutputRecord,  // a record of a fixed size the runtime fills (record_size bytes)
  kCallerBuffer,  // the caller's char buffer; its capacity is parameter capacity_parameter
  kConfigKey,     // the key whose configuration text the runtime writes into the caller's buffer
  kPassThrough,   // a buffer whose size only the runtime and the app know
  kHandler,       // a library handler the runtime is to call
  kUserData,      // the handlers' user-data word
};

struct Parameter {
  Role role;
  uint16_t record_size;       // kOutputRecord: the record's bytes
  int8_t capacity_parameter;  // kCallerBuffer: the parameter that gives its capacity
  bool length_answered;       // kCallerBuffer: the slot's result is the bytes it wrote
};

namespace slot_model_detail {

template <typename T>
constexpr bool kIsHandler = std::is_pointer_v<T>&& std::is_function_v<std::remove_pointer_t<T>>;

template <typename Function>
struct Derive;
template <typename Result, typename... P>
struct Derive<Result(P...)> {
  static constexpr int kCount = sizeof...(P);
  static constexpr bool kHasHandler = (kIsHandler<P> || ...);
  static constexpr bool kHasPose = (std::is_same_v<P, RuntimePose*> || ...);
  static constexpr bool kHasKey =
      (std::is_same_v<P, char*> || ...) && (std::is_same_v<P, const char*> || ...);

  template <typename T>
  static constexpr Parameter Of(int position) {
    if constexpr (std::is_same_v<T, RuntimePose*>) {
      return {Role::kOutputRecord, sizeof(RuntimePose), -1, false};
    } else if constexpr (std::is_same_v<T, uint16_t*>) {
      return {Role::kOutputRecord, sizeof(uint16_t), -1, false};
    } else if constexpr (std::is_same_v<T, char*>) {
      // The capacity follows the buffer.
      return {Role::kCallerBuffer, 0, static_cast<int8_t>(position + 1), kHasKey};
    } else if constexpr (std::is_same_v<T, const char*>) {
      return {kHasKey ? Role::kConfigKey : Role::kPlainValue, 0, -1, false};
    } else if constexpr (std::is_same_v<T, void*>) {
      return {kHasHandler ? Role::kUserData : Role::kPassThrough, 0, -1, false};
    } else if constexpr (kIsHandler<T>) {
      return {Role::kHandler, 0, -1, false};
    } else if constexpr (std::is_same_v<T, int64_t>) {
      return {kHasPose ? Role::kTimeStamp : Role::kPlainValue, 0, -1, false};
    } else {
      static_assert(std::is_arithmetic_v<T>, "a parameter type the slot model does not know");
      return {Role::kPlainValue, 0, -1, false};
    }
  }
};

}  // namespace slot_model_detail

// The most parameters a slot takes, and the most of them the runtime writes
// through: what a recorded call holds room for.
inline constexpr int kMaxParameters = [] {
  int most = 0;
#define KAVRO_TOOLS_COUNT_(index, name, result, params) \
  most = std::max(most, slot_model_detail::Derive<result params>::kCount);
#define KAVRO_TOOLS_NO_COUNT_(index, name)
  KAVRO_RUNTIME_SLOTS(KAVRO_TOOLS_COUNT_, KAVRO_TOOLS_NO_COUNT_)
#undef KAVRO_TOOLS_COUNT_
#undef KAVRO_TOOLS_NO_COUNT_
  return most;
}();

struct SlotShape {
  const char* name;  // "getHeadPose"; "reserved31" for a reserved slot
  bool reserved;     // the library never calls it
  int parameter_count;
  Parameter parameters[kMaxParameters];

  constexpr int Find(Role role) const {
    for (int i = 0; i < parameter_count; ++i) {
      if (parameters[i].role == role) return i;
    }
    return -1;
  }
  constexpr bool Has(Role role) const { return Find(role) >= 0; }
  constexpr int OutputCount() const {
    int n = 0;
    for (int i = 0; i < parameter_count; ++i) {
      const Role role = parameters[i].role;
      n += role == Role::kOutputRecord || role == Role::kCallerBuffer || role == Role::kPassThrough;
    }
    return n;
  }
  // A pose slot fills a RuntimePose; a timed one is asked for a time stamp.
  constexpr bool Pose() const {
    const int record = Find(Role::kOutputRecord);
    return record >= 0 && parameters[record].record_size == sizeof(RuntimePose);
  }
  constexpr bool TimedPose() const { return Pose() && Has(Role::kTimeStamp); }
  // A text slot writes a text into the caller's buffer; the configuration
  // slot writes the text of a key into one.
  constexpr bool Text() const { return Has(Role::kCallerBuffer) && !Has(Role::kConfigKey); }
  constexpr bool Config() const { return Has(Role::kConfigKey); }
  // A registration hands the runtime handlers and a user-data word.
  constexpr bool Registration() const { return Has(Role::kHandler); }
  // The pass-through buffer's parameter, or -1.
  constexpr int PassThroughParameter() const { return Find(Role::kPassThrough); }
  // The parameter that gives the caller buffer's capacity, or -1.
  constexpr int CapacityParameter() const {
    const int buffer = Find(Role::kCallerBuffer);
    return buffer >= 0 ? parameters[buffer].capacity_parameter : -1;
  }
};

namespace slot_model_detail {

template <typename Function>
struct Shape;
template <typename Result, typename... P>
struct Shape<Result(P...)> {
  static constexpr SlotShape Of(const char* name) {
    SlotShape shape{name, false, sizeof...(P), {}};
    int position = 0;
    ((shape.parameters[position] = Derive<Result(P...)>::template Of<P>(position), ++position),
     ...);
    return shape;
  }
};

}  // namespace slot_model_detail

inline constexpr SlotShape kSlotShapes[kSlotCount] = {
#define KAVRO_TOOLS_SHAPE_(index, name, result, params) \
  slot_model_detail::Shape<result params>::Of(#name),
#define KAVRO_TOOLS_RESERVED_SHAPE_(index, name) SlotShape{#name, true, 0, {}},
    KAVRO_RUNTIME_SLOTS(KAVRO_TOOLS_SHAPE_, KAVRO_TOOLS_RESERVED_SHAPE_)
#undef KAVRO_TOOLS_SHAPE_
#undef KAVRO_TOOLS_RESERVED_SHAPE_
};

// The list is in index order: kSlotShapes[i] is slot i.
#define KAVRO_TOOLS_CHECK_ORDER_(index, slot_name, ...)                  \
  static_assert(std::string_view(kSlotShapes[index].name) == #slot_name, \
                "slot list out "                                         \
                "of order");
#define KAVRO_TOOLS_CHECK_RESERVED_ORDER_(index, slot_name) \
  KAVRO_TOOLS_CHECK_ORDER_(index, slot_name)
KAVRO_RUNTIME_SLOTS(KAVRO_TOOLS_CHECK_ORDER_, KAVRO_TOOLS_CHECK_RESERVED_ORDER_)
#undef KAVRO_TOOLS_CHECK_ORDER_
#undef KAVRO_TOOLS_CHECK_RESERVED_ORDER_

inline constexpr int kMaxOutputs = [] {
  int most = 0;
  for (const SlotShape& shape : kSlotShapes) most = std::max(most, shape.OutputCount());
  return most;
}();

// Slot index 0 to 82; null for any other index.
inline const SlotShape* FindSlot(int index) {
  return index >= 0 && index < kSlotCount ? &kSlotShapes[index] : nullptr;
}
// The index of the slot with this name (reserved slots included), or -1.
int FindSlotByName(std::string_view name);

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

// ---- The sizes of what the runtime writes through a parameter.

// How many bytes of an output the recording keeps, as far as the contract
// says: the record's size; for a text, the text with its terminator (or the
// whole capacity without one); for a configuration text, the bytes the slot
// answered, within the capacity. A pass-through buffer's size is not known
// here (known false): the capture settings give it.
struct OutputSize {
  uint32_t bytes;
  bool known;
};
inline OutputSize RecordedOutputSize(const Parameter& parameter, const void* buffer,
                                     int64_t capacity, int64_t answer) {
  switch (parameter.role) {
    case Role::kOutputRecord:
      return {parameter.record_size, true};
    case Role::kCallerBuffer: {
      const int64_t room = capacity > 0 ? capacity : 0;
      if (parameter.length_answered) {
        const int64_t length = answer < room ? answer : room;
        return {static_cast<uint32_t>(length > 0 ? length : 0), true};
      }
      const void* end = std::memchr(buffer, '\0', static_cast<size_t>(room));
      return {static_cast<uint32_t>(end != nullptr ? static_cast<const char*>(end) -
                                                         static_cast<const char*>(buffer) + 1
                                                   : room),
              true};
    }
    default:
      return {0, false};
  }
}

// How many of `recorded` bytes a replay writes back through the parameter
// into the caller's buffer now: at most the record's size, or the caller's
// capacity for a caller buffer; a pass-through buffer takes them all.
inline size_t ReplayedOutputSize(const Parameter& parameter, int64_t capacity, size_t recorded) {
  size_t room = recorded;
  if (parameter.role == Role::kOutputRecord) {
    room = parameter.record_size;
  } else if (parameter.role == Role::kCallerBuffer) {
    room = static_cast<size_t>(capacity > 0 ? capacity : 0);
  }
  return room < recorded ? room : recorded;
}

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_SLOT_MODEL_H
