// "Wait until everyone inside has left": lets a thread wait until every
// thread that was inside a region when it asked has left it, while other
// threads keep entering. The USB handlers use it, which have no lock that a
// clearing could wait on: a clearing nulls the callback and then waits for
// the handlers that may have read it before.
//
// Threads count themselves inside under the current epoch; the waiter opens
// a new epoch and waits until no thread of the old one is inside. Threads
// that enter meanwhile count under the new epoch, so a steady stream of
// entries cannot hold the waiter up. A thread whose epoch changed while it
// counted itself counts again under the new one, so the next wait waits for
// it.
//
// Waiters take turns. There are two counts, one per epoch parity: a second
// waiter that opened an epoch while the first still waited would wait only
// for the entries of the epoch the first opened, not for those the first is
// waiting for (it would return while they are still inside), and entries
// would count again under the epoch the first waits for (holding it up). A
// waiter therefore opens its epoch only once the waiter before it has seen
// its own old epoch empty: the count it then waits on holds only the
// entries of the epoch just closed, and new entries go to the other, empty
// one. Entering never waits.
//
// Ordering: every access is sequentially consistent. Both sides are
// store-then-load: the waiter's caller stores (the callback nulled), then
// the waiter opens the epoch and loads the count; an entering thread stores
// its count, then loads the epoch and what the region reads (the callback).
// Either the entering thread reads what the waiter's caller stored, or the
// waiter sees it counted, which acquire and release alone do not promise.
// The caller's store and the region's load must be sequentially consistent
// too.
#ifndef KAVRO_BASE_INSIDE_COUNTER_H
#define KAVRO_BASE_INSIDE_COUNTER_H

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "base/mutex_guard.h"

namespace kavro {

class InsideCounter {
 public:
  constexpr InsideCounter() = default;
  InsideCounter(const InsideCounter&) = delete;
  InsideCounter& operator=(const InsideCounter&) = delete;

  // Counts the calling thread inside for its scope.
  class Scope {
   public:
    explicit Scope(InsideCounter& counter) {
      for (;;) {
        const uint32_t epoch = counter.epoch_.load(std::memory_order_seq_cst);
        count_ = &counter.inside_[epoch & 1u];
        count_->fetch_add(1, std::memory_order_seq_cst);
        if (counter.epoch_.load(std::memory_order_seq_cst) == epoch) break;
        count_->fetch_sub(1, std::memory_order_seq_cst);
      }
    }
    ~Scope() { count_->fetch_sub(1, std::memory_order_seq_cst); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::atomic<int>* count_ = nullptr;
  };

  // Returns once every thread that was inside when it was called has left.
  // Never call it from inside: it would wait for itself.
  void WaitForThoseInside() {
    const PthreadMutexGuard turn(waiters_);
    const uint32_t old_epoch = epoch_.fetch_add(1, std::memory_order_seq_cst);
    const std::atomic<int>& old_count = inside_[old_epoch & 1u];
    while (old_count.load(std::memory_order_seq_cst) > 0) std::this_thread::yield();
  }

 private:
  pthread_mutex_t waiters_ = PTHREAD_MUTEX_INITIALIZER;
  std::atomic<uint32_t> epoch_{0};
  std::atomic<int> inside_[2] = {};
};

}  // namespace kavro

#endif  // KAVRO_BASE_INSIDE_COUNTER_H
