// The records a recording drops, counted as they are dropped and said in
// the log while the recording runs: a line at the first drop (naming what
// was dropped), then a running count once a second while the count grows,
// so that someone watching the log sees the recording lose records at once,
// and the log stays short however many are lost. The capture's Drops
// records and end record hold the exact counts too, but only once the
// writer gets to them (a writer stuck in a slow write never does).
//
// Producers only count (atomics: no lock, no system call, no allocation, as
// on the recorder's own paths); a watching thread of its own, which wakes
// every 50 ms while the watch runs, writes the lines.
#ifndef KAVRO_INSPECTOR_DROP_WATCH_H
#define KAVRO_INSPECTOR_DROP_WATCH_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kavro::inspector {

class DropWatch {
 public:
  enum Kind { kSlotCall, kEvent, kCameraFrame, kKinds };

  DropWatch() = default;
  ~DropWatch();  // stops
  DropWatch(const DropWatch&) = delete;
  DropWatch& operator=(const DropWatch&) = delete;

  // Starts the watching thread; once.
  void Start();
  // Writes what is still unsaid and stops the thread. Idempotent.
  void Stop();

  // One record of `kind` dropped; `what` (a string that lives for the
  // process: a slot's name, "event", "camera frame") names it if it is the
  // first. Any thread.
  void Count(Kind kind, const char* what);
  // The drops of `kind` so far.
  uint64_t dropped(Kind kind) const { return dropped_[kind].load(std::memory_order_relaxed); }

 private:
  void Watch();
  // Logs what changed since the last line; `final`: whatever changed.
  void Say(bool final);

  std::atomic<uint64_t> dropped_[kKinds] = {};
  std::atomic<const char*> first_{nullptr};

  // The watching thread's own.
  uint64_t said_ = 0;
  int64_t said_at_ns_ = 0;

  std::mutex mutex_;  // guards stop_ and the thread's start and end
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_DROP_WATCH_H
