// What the capture needs to know of each runtime slot, derived from the slot
// list in kavroxr/runtime_api.h: its name, whether it is reserved, and the
// argument through which the runtime writes into a pass-through buffer whose
// size only the runtime and the app know (a void* parameter of a slot that
// registers no handler).
#ifndef KAVRO_CAPTURE_SLOT_CATALOG_H
#define KAVRO_CAPTURE_SLOT_CATALOG_H

#include <string_view>

#include "kavroxr/runtime_api.h"

namespace kavro::capture {

struct SlotInfo {
  const char* name;  // "getHeadPose"; "reserved31" for a reserved slot
  bool reserved;
  int parameter_count;
  // Index of the pass-through buffer parameter, or -1 when the slot has none.
  int buffer_argument;
};

// Slot index 0 to 82; null for any other index.
const SlotInfo* FindSlot(int index);
// The index of the slot with this name (reserved slots included), or -1.
int FindSlotByName(std::string_view name);

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_SLOT_CATALOG_H
