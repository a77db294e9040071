/*
 * Expands the slot list macro into a constant table at compile time and looks slots up in it by
 * index or by name. Each entry's parameter count and buffer argument come from the slot's function
 * signature, so they follow the list without a second copy. Static assertions then tie table
 * position to slot index, which both lookups rely on.
 */
#include "tools/capture/slot_catalog.h"

#include <type_traits>

namespace kavro::capture {
namespace {

template <typename T>
constexpr bool IsHandler = std::is_pointer_v<T>&& std::is_function_v<std::remove_pointer_t<T>>;

template <typename Function>
struct Parameters;
template <typename Result, typename... P>
struct Parameters<Result(P...)> {
  static constexpr int kCount = sizeof...(P);
  static constexpr int BufferArgument() {
    // A registration slot's void* is the handlers' user-data word, not a buffer.
    if constexpr ((IsHandler<P> || ...)) {
      return -1;
    } else {
      // The trailing false keeps the array from having zero length for a slot without parameters.
      // The match is exact: (int, void*) gives 1, while a const void* parameter is passed over.
      constexpr bool is_buffer[] = {std::is_same_v<P, void*>..., false};
      for (int i = 0; i < kCount; ++i) {
        if (is_buffer[i]) return i;
      }
      return -1;
    }
  }
};

#define KAVRO_CAPTURE_SLOT_INFO_(index, name, result, params) \
  SlotInfo{#name, false, Parameters<result params>::kCount,   \
           Parameters<result params>::BufferArgument()},
#define KAVRO_CAPTURE_RESERVED_INFO_(index, name) SlotInfo{#name, true, 0, -1},
constexpr SlotInfo kSlots[] = {
    KAVRO_RUNTIME_SLOTS(KAVRO_CAPTURE_SLOT_INFO_, KAVRO_CAPTURE_RESERVED_INFO_)};
#undef KAVRO_CAPTURE_SLOT_INFO_
#undef KAVRO_CAPTURE_RESERVED_INFO_
// FindSlot and FindSlotByName bound their index by this count, so a mismatch could let them read
// past the table.
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == KAVRO_RUNTIME_SLOT_COUNT);

// The list is in index order: check it, so that kSlots[i] is slot i.
#define KAVRO_CAPTURE_CHECK_ORDER_(index, slot_name, ...) \
  static_assert(std::string_view(kSlots[index].name) == #slot_name, "slot list out of order");
#define KAVRO_CAPTURE_CHECK_RESERVED_ORDER_(index, slot_name) \
  KAVRO_CAPTURE_CHECK_ORDER_(index, slot_name)
KAVRO_RUNTIME_SLOTS(KAVRO_CAPTURE_CHECK_ORDER_, KAVRO_CAPTURE_CHECK_RESERVED_ORDER_)
#undef KAVRO_CAPTURE_CHECK_ORDER_
#undef KAVRO_CAPTURE_CHECK_RESERVED_ORDER_

}  // namespace

const SlotInfo* FindSlot(int index) {
  if (index < 0 || index >= KAVRO_RUNTIME_SLOT_COUNT) return nullptr;
  return &kSlots[index];
}

int FindSlotByName(std::string_view name) {
  for (int i = 0; i < KAVRO_RUNTIME_SLOT_COUNT; ++i) {
    if (name == kSlots[i].name) return i;
  }
  return -1;
}

}  // namespace kavro::capture
