#include "loader/deferred_slot_calls.h"

#include <vector>

#include "loader/handler_scope.h"

namespace kavro {
namespace {

// This thread's queue: allocated at the first call queued and freed once it
// has been carried out, so a thread keeps nothing between handlers. Both
// members are plain, so the thread-local needs no destructor at thread exit.
struct QueuedCalls {
  std::vector<SlotCall>* calls = nullptr;
  bool running = false;
};
thread_local QueuedCalls t_queued;

}  // namespace

void CallSlotOutsideLocks(SlotCall call) {
  if (!HoldsHandlerLock()) {
    call();
    return;
  }
  QueuedCalls& queued = t_queued;
  if (queued.calls == nullptr) queued.calls = new std::vector<SlotCall>();
  queued.calls->push_back(call);
  g_queued_slot_calls.fetch_add(1, std::memory_order_relaxed);
}

void RunQueuedSlotCallsOfThisThread() {
  if (HoldsHandlerLock()) return;
  QueuedCalls& queued = t_queued;
  if (queued.running || queued.calls == nullptr) return;
  queued.running = true;
  // A call may reach a handler whose callback queues more: they join the end
  // of this run. By index: the vector may grow meanwhile.
  for (std::size_t i = 0; i < queued.calls->size(); ++i) {
    const SlotCall call = (*queued.calls)[i];
    g_queued_slot_calls.fetch_sub(1, std::memory_order_relaxed);
    call();
  }
  delete queued.calls;
  queued.calls = nullptr;
  queued.running = false;
}

}  // namespace kavro
