// The recorded answers of the slots a replay answers in call order: every
// slot but the pose slots that take a time stamp. The answers are kept per
// slot and per the values of what the call asks (its arguments but the
// pointers and a buffer's capacity: the hand index, the configuration key, a
// setter's value): the n-th call of a slot that asks the same gets the n-th
// answer recorded for it, so that the configuration texts go by key and the
// hands by index, whatever else the session asks in between.
#ifndef KAVRO_REPLAY_ANSWER_BOOK_H
#define KAVRO_REPLAY_ANSWER_BOOK_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tools/capture/capture_records.h"

namespace kavro::replay {

struct RecordedAnswer {
  capture::Value result;                 // kind kNone for a slot without result
  std::vector<capture::Output> outputs;  // what the runtime wrote through pointer arguments
  int64_t duration_ns = 0;               // how long the recorded call took
};

// The key of what a call of the slot asks: its integers, floats (by their
// bits) and texts, in order; pointers, null pointers and the capacity of a
// text or configuration buffer are left out.
std::string ArgumentKey(int slot, const std::vector<capture::Value>& arguments);

enum class Lookup {
  kAnswer,          // the next recorded answer
  kBeyond,          // more calls than recorded: the last answer again
  kNotRecorded,     // the slot was recorded, never with these arguments
  kSlotNotRecorded  // the slot was never recorded
};

class AnswerBook {
 public:
  // In call order, while the capture is read.
  void Add(int slot, const std::string& key, RecordedAnswer answer);
  // The answer for the next call of the slot with these arguments (null
  // unless kAnswer or kBeyond), and how many calls with them were recorded.
  // Any thread.
  Lookup Next(int slot, const std::string& key, const RecordedAnswer** answer,
              size_t* recorded_with_key);
  // Calls recorded of the slot.
  size_t Recorded(int slot) const;

 private:
  struct Queue {
    std::vector<RecordedAnswer> answers;
    size_t next = 0;
  };
  std::mutex mutex_;  // guards the queues' positions
  std::map<std::string, Queue> queues_[KAVRO_RUNTIME_SLOT_COUNT];
  size_t recorded_[KAVRO_RUNTIME_SLOT_COUNT] = {};
};

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_ANSWER_BOOK_H
