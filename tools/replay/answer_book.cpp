/*
 * Finds a replay's answers by slot and by the text ArgumentKey makes of a call's arguments: Add
 * appends to the queue under that pair, and Next walks it by moving a position. Adding must be
 * finished before Next is used, because Add takes no lock and Next returns pointers into vectors
 * that move their elements when they grow.
 */
#include "tools/replay/answer_book.h"

#include <cstdio>

#include "tools/foundation/slot_model.h"

namespace kavro::replay {

// The integer 7, the float 1.0 and the text "ab" give "i7;f3f800000;t2:ab".
std::string ArgumentKey(int slot, const std::vector<capture::Value>& arguments) {
  const tools::SlotShape* shape = tools::FindSlot(slot);
  const int capacity = shape != nullptr ? shape->CapacityParameter() : -1;
  std::string key;
  for (size_t i = 0; i < arguments.size(); ++i) {
    // Without a capacity parameter the value is -1, which equals no index.
    if (static_cast<int>(i) == capacity) continue;
    const capture::Value& value = arguments[i];
    char number[32];
    switch (value.kind) {
      case capture::ValueKind::kInteger:
        std::snprintf(number, sizeof number, "i%lld;", static_cast<long long>(value.integer));
        key += number;
        break;
      case capture::ValueKind::kFloat:
        std::snprintf(number, sizeof number, "f%08x;", value.float_bits);
        key += number;
        break;
      case capture::ValueKind::kText:
        // Its length first: a text may hold any byte.
        std::snprintf(number, sizeof number, "t%zu:", value.text.size());
        key += number;
        key += value.text;
        break;
      default:
        break;
    }
  }
  return key;
}

void AnswerBook::Add(int slot, const std::string& key, RecordedAnswer answer) {
  if (slot < 0 || slot >= KAVRO_RUNTIME_SLOT_COUNT) return;
  queues_[slot][key].answers.push_back(std::move(answer));
  ++recorded_[slot];
}

Lookup AnswerBook::Next(int slot, const std::string& key, const RecordedAnswer** answer,
                        size_t* recorded_with_key) {
  *answer = nullptr;
  *recorded_with_key = 0;
  if (slot < 0 || slot >= KAVRO_RUNTIME_SLOT_COUNT || recorded_[slot] == 0) {
    return Lookup::kSlotNotRecorded;
  }
  const auto found = queues_[slot].find(key);
  if (found == queues_[slot].end()) return Lookup::kNotRecorded;
  Queue& queue = found->second;
  *recorded_with_key = queue.answers.size();
  std::lock_guard<std::mutex> lock(mutex_);
  // With two answers recorded, the third call finds next at 2, leaves it there and gets the second
  // answer again as kBeyond. Add creates a queue together with its first answer, so back() has an
  // element.
  if (queue.next < queue.answers.size()) {
    *answer = &queue.answers[queue.next++];
    return Lookup::kAnswer;
  }
  *answer = &queue.answers.back();
  return Lookup::kBeyond;
}

size_t AnswerBook::Recorded(int slot) const {
  return slot >= 0 && slot < KAVRO_RUNTIME_SLOT_COUNT ? recorded_[slot] : 0;
}

}  // namespace kavro::replay
