// The open flag of a runtime tracker (head, gesture) and the rule for
// changing it: open calls the runtime only while the flag is false, close
// only while it is true, and an empty slot leaves the flag as it is. Open and
// close are serialised, so two threads opening at once call the runtime once.
// Neither is a per-frame path; the flag itself is read without the lock.
#ifndef KAVRO_LOADER_TRACKER_SWITCH_H
#define KAVRO_LOADER_TRACKER_SWITCH_H

#include <pthread.h>

namespace kavro {

class TrackerSwitch {
 public:
  // flag is the tracker's exported global.
  explicit constexpr TrackerSwitch(bool* flag) : flag_(flag) {}
  TrackerSwitch(const TrackerSwitch&) = delete;
  TrackerSwitch& operator=(const TrackerSwitch&) = delete;

  bool IsOpen() const { return __atomic_load_n(flag_, __ATOMIC_ACQUIRE); }

  // slot is the runtime's open (or close) function looked up for this call;
  // null when the runtime does not offer it.
  void Open(void (*slot)());
  void Close(void (*slot)());

 private:
  void Switch(bool to_open, void (*slot)());

  bool* flag_;
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

}  // namespace kavro

#endif  // KAVRO_LOADER_TRACKER_SWITCH_H
