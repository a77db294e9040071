#include "loader/tracker_switch.h"

namespace kavro {
namespace {

class MutexGuard {
 public:
  explicit MutexGuard(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
  ~MutexGuard() { pthread_mutex_unlock(mutex_); }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

}  // namespace

void TrackerSwitch::Open(void (*slot)()) { Switch(true, slot); }
void TrackerSwitch::Close(void (*slot)()) { Switch(false, slot); }

void TrackerSwitch::Switch(bool to_open, void (*slot)()) {
  if (IsOpen() == to_open) return;
  MutexGuard guard(&mutex_);
  // Another thread may have switched it while this one waited.
  if (IsOpen() == to_open || slot == nullptr) return;
  slot();
  __atomic_store_n(flag_, to_open, __ATOMIC_RELEASE);
}

}  // namespace kavro
