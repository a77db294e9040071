// Where a replayed session asked for something its capture does not hold,
// per kind of miss and slot: how often, and the first time in words.
#ifndef KAVRO_REPLAY_MISSES_H
#define KAVRO_REPLAY_MISSES_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"

namespace kavro::replay {

enum class MissKind {
  kSlotNotRecorded,       // a filled slot the recording never called: the slot's zero answer
  kBeyondRecorded,        // more calls than recorded: the last recorded answer again
  kArgumentsNotRecorded,  // a slot recorded, never with these arguments: the zero answer
  kPoseOutsideRange,      // a time stamp before or after the recorded ones: clamped
};
inline constexpr int kMissKinds = 4;
inline constexpr const char* kMissNames[kMissKinds] = {
    "slot_not_recorded", "beyond_recorded", "arguments_not_recorded", "pose_outside_range"};

class Misses {
 public:
  // describe() gives the first miss of its kind and slot in words; it runs
  // only then.
  template <typename Describe>
  void Note(MissKind kind, int slot, Describe describe) {
    std::lock_guard<std::mutex> lock(mutex_);
    Line& line = lines_[static_cast<int>(kind)][slot];
    if (line.count++ == 0) line.first = describe();
  }

  struct Line {
    uint64_t count = 0;
    std::string first;
  };
  struct Entry {
    MissKind kind;
    int slot;
    Line line;
  };
  // Every miss so far, by kind, then by slot.
  std::vector<Entry> Entries() const;

 private:
  mutable std::mutex mutex_;
  Line lines_[kMissKinds][KAVRO_RUNTIME_SLOT_COUNT];
};

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_MISSES_H
