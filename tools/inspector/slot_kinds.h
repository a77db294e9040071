// The kinds of slot the contract checks, told from each slot's signature in
// the slot list: a pose slot fills a RuntimePose, a text slot writes a text
// into a buffer of a given capacity, the configuration slot writes the text
// of a key into one. Registration, clear, preview and vsync slots are
// single slots and go by index.
#ifndef KAVRO_INSPECTOR_SLOT_KINDS_H
#define KAVRO_INSPECTOR_SLOT_KINDS_H

#include <cstdint>
#include <type_traits>

#include "kavroxr/runtime_api.h"
#include "tools/inspector/slot_list.h"

namespace kavro::inspector {

template <typename Fn>
struct SlotTraits;
template <typename R, typename... A>
struct SlotTraits<R (*)(A...)> {
  static constexpr bool kPose = (std::is_same_v<A, RuntimePose*> || ...);
  static constexpr bool kText = std::is_same_v<R (*)(A...), int32_t (*)(char*, int32_t)>;
  static constexpr bool kConfig =
      std::is_same_v<R (*)(A...), int32_t (*)(const char*, char*, int32_t)>;
  // A slot that hands the runtime a handler: its void* is the user-data word.
  static constexpr bool kRegistration = (std::is_same_v<A, KavroUsbStatusHandler> || ...) ||
                                        (std::is_same_v<A, KavroSensorHandler> || ...) ||
                                        (std::is_same_v<A, KavroRotationHandler> || ...) ||
                                        (std::is_same_v<A, KavroCameraDataHandler> || ...);
};

struct SlotKind {
  bool pose;
  bool text;
  bool config;
};

inline constexpr SlotKind kSlotKinds[kSlotCount] = {
#define KAVRO_INSPECTOR_KIND_(index, name, result, params)                   \
  {SlotTraits<result(*) params>::kPose, SlotTraits<result(*) params>::kText, \
   SlotTraits<result(*) params>::kConfig},
#define KAVRO_INSPECTOR_NO_KIND_(index, name) {false, false, false},
    KAVRO_RUNTIME_SLOTS(KAVRO_INSPECTOR_KIND_, KAVRO_INSPECTOR_NO_KIND_)
#undef KAVRO_INSPECTOR_KIND_
#undef KAVRO_INSPECTOR_NO_KIND_
};

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_SLOT_KINDS_H
