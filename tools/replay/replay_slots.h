// The replay's slot functions: one per slot of the slot list, all made from
// one template. Each answers from the current session (replay_session.h):
// the pose slots that take a time stamp by the pose rule, every other slot
// with the next recorded answer for its arguments (its result, and what the
// runtime wrote through its pointer arguments, within the capacity the
// caller gives now; a buffer recorded without its bytes is left untouched).
// The registration, clear and preview slots also steer the deliveries.
#ifndef KAVRO_REPLAY_REPLAY_SLOTS_H
#define KAVRO_REPLAY_REPLAY_SLOTS_H

#include <cstdint>
#include <vector>

#include "kavroxr/runtime_api.h"

namespace kavro::replay {

// Puts the slot function of each callable slot in the list into the table;
// reserved slots stay as they are. Returns how many it filled.
int FillReplaySlots(RuntimeApi* table, const std::vector<uint32_t>& slots);

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_REPLAY_SLOTS_H
