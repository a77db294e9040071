// Scoped holding of the event locks.
//
// The event locks are plain exported pthread_mutex_t globals: their names and
// type are part of the library's binary interface. They are statically
// initialised and never destroyed, so they live exactly as long as the
// library, and a guard may take one at any moment: before the first
// registration, between a clearing and the next registration, or in a handler
// that raced with a clearing. Registration and clearing never re-initialise
// or destroy them.
#ifndef KAVRO_BASE_MUTEX_GUARD_H
#define KAVRO_BASE_MUTEX_GUARD_H

#include <pthread.h>

namespace kavro {

// Holds a pthread mutex from construction to destruction. The results of the
// lock operations are not used: the locks are default (non-error-checking)
// mutexes that live as long as the library.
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
