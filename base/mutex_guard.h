// Scoped holding of the library's locks, its one mutex guard.
//
// Every lock of the library is a pthread_mutex_t, statically initialised and
// never destroyed, so it lives exactly as long as the library. The event
// locks are plain exported globals (their names and type are part of the
// library's binary interface), and a guard may take one at any moment:
// before the first registration, between a clearing and the next
// registration, or in a handler that raced with a clearing. Registration and
// clearing never re-initialise or destroy them.
#ifndef KAVRO_BASE_MUTEX_GUARD_H
#define KAVRO_BASE_MUTEX_GUARD_H

#include <pthread.h>

namespace kavro {

// Holds a pthread mutex from construction to destruction. The results of the
// lock operations are not used: the locks are default (non-error-checking)
// mutexes that live as long as the library. Taking and releasing a lock
// orders what its holders do: each holder sees what the previous one wrote.
class PthreadMutexGuard {
 public:
  explicit PthreadMutexGuard(pthread_mutex_t& mutex) : mutex_(mutex) {
    pthread_mutex_lock(&mutex_);
  }
  ~PthreadMutexGuard() { pthread_mutex_unlock(&mutex_); }

  PthreadMutexGuard(const PthreadMutexGuard&) = delete;
  PthreadMutexGuard& operator=(const PthreadMutexGuard&) = delete;

 private:
  pthread_mutex_t& mutex_;
};

}  // namespace kavro

#endif  // KAVRO_BASE_MUTEX_GUARD_H
