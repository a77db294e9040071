#include "tools/foundation/slot_model.h"

namespace kavro::tools {

int FindSlotByName(std::string_view name) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (name == kSlotShapes[i].name) return i;
  }
  return -1;
}

}  // namespace kavro::tools
