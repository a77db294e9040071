/*
 * Gathers the counted misses into a flat list, copying each line under the lock so that later
 * notes do not alter the result.
 */
#include "tools/replay/misses.h"

namespace kavro::replay {

std::vector<Misses::Entry> Misses::Entries() const {
  std::vector<Entry> entries;
  std::lock_guard<std::mutex> lock(mutex_);
  for (int kind = 0; kind < kMissKinds; ++kind) {
    for (int slot = 0; slot < KAVRO_RUNTIME_SLOT_COUNT; ++slot) {
      if (lines_[kind][slot].count > 0) {
        entries.push_back(Entry{static_cast<MissKind>(kind), slot, lines_[kind][slot]});
      }
    }
  }
  return entries;
}

}  // namespace kavro::replay
