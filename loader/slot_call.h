// The one way the library reaches a runtime slot.
//
// A forwarding function names its slot once and states its default:
//
//   int32_t getSlamState() { return rt::CallOr<&RuntimeApi::getSlamState>(1); }
//   rt::Call<&RuntimeApi::recenterHeadPose>(1);
//
// No table (before initialisation, or a runtime that failed to load) counts as
// a table whose every slot is empty; an empty slot is not an error. The table
// is looked up afresh at every call, and tables are never freed, so a call
// under way keeps a valid table even if a new initialisation replaces it.
#ifndef KAVRO_LOADER_SLOT_CALL_H
#define KAVRO_LOADER_SLOT_CALL_H

#include <type_traits>
#include <utility>

#include "base/shared_global.h"
#include "kavroxr/api/runtime_loader.h"
#include "kavroxr/runtime_api.h"

namespace kavro::rt {

// Acquire: pairs with the loader's release stores of runtimeApi (see
// loader/runtime_loader.cpp), so that a reader on another thread sees the
// table's slots as the runtime left them.
inline const RuntimeApi* Table() { return LoadShared<kAcquire>(runtimeApi); }

template <auto Slot>
using SlotFn =
    std::remove_cv_t<std::remove_reference_t<decltype(std::declval<const RuntimeApi&>().*Slot)>>;

template <typename Fn>
struct SlotTraits;
template <typename R, typename... A>
struct SlotTraits<R (*)(A...)> {
  using Result = R;
};
template <auto Slot>
using SlotResult = typename SlotTraits<SlotFn<Slot>>::Result;

// The slot's function, or null when there is no table or the slot is empty.
template <auto Slot>
inline SlotFn<Slot> Get() {
  const RuntimeApi* api = Table();
  return api != nullptr ? api->*Slot : nullptr;
}

// Calls the slot with args when it is present; returns whether it was called.
// For slots without a result, or whose result is ignored.
template <auto Slot, typename... Args>
inline bool Call(Args&&... args) {
  const SlotFn<Slot> fn = Get<Slot>();
  if (fn == nullptr) return false;
  fn(std::forward<Args>(args)...);
  return true;
}

// The slot's result, or fallback when the slot is empty.
template <auto Slot, typename... Args>
inline SlotResult<Slot> CallOr(SlotResult<Slot> fallback, Args&&... args) {
  const SlotFn<Slot> fn = Get<Slot>();
  if (fn == nullptr) return fallback;
  return fn(std::forward<Args>(args)...);
}

// A slot result that stands for a boolean counts only when it equals 1.
inline bool IsTrue(int32_t slot_result) { return slot_result == 1; }

}  // namespace kavro::rt

#endif  // KAVRO_LOADER_SLOT_CALL_H
