// The records a recording drops, counted as they are dropped and said in
// the log at once: a line at the first drop, then one each time the count
// doubles (2, 4, 8, ...), so that someone watching the log sees the
// recording lose records while it runs, and the log stays short however
// many are lost. The capture's Drops records and end record hold the exact
// counts too, but only once the writer gets to them.
#ifndef KAVRO_INSPECTOR_DROP_WATCH_H
#define KAVRO_INSPECTOR_DROP_WATCH_H

#include <atomic>
#include <cstdint>

namespace kavro::inspector {

class DropWatch {
 public:
  enum Kind { kSlotCall, kEvent, kCameraFrame, kKinds };

  // One record of `kind` dropped; `what` names it in the first line (a
  // slot's name, "event", "camera frame"). Any thread; no lock, and no
  // system call but at the lines.
  void Count(Kind kind, const char* what);
  // The drops of `kind` so far.
  uint64_t dropped(Kind kind) const { return dropped_[kind].load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> dropped_[kKinds] = {};
  std::atomic<uint64_t> total_{0};
};

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_DROP_WATCH_H
