// Runtime slots that a managed callback's call reaches while its handler
// holds a lock of the library: opening or closing the head, gesture or phone
// tracker, registering or clearing a callback.
//
// The runtime may well wait for its own event threads inside these slots, or
// report an event at once on the calling thread. Called with a handler's lock
// held, either would wait for that lock for ever (the event thread's handler,
// or this thread's own, needs it), and two callbacks of different kinds
// making such calls at once would each wait for the other's lock. So the
// slot call is not made while this thread holds any lock of the library: the
// outermost locked handler makes it once it has released its lock, on the
// same thread, before it returns to the runtime, in the order the calls were
// asked for. Everything else the export does (its log line, storing or
// dropping the callback, the question to the Java side) stays at the call.
// From outside every locked handler the slot is called at once, as ever.
#ifndef KAVRO_LOADER_DEFERRED_SLOT_CALLS_H
#define KAVRO_LOADER_DEFERRED_SLOT_CALLS_H

#include <atomic>

namespace kavro {

// One slot call, with its arguments fixed.
using SlotCall = void (*)();

// Makes the call now when this thread holds no lock of the library; else
// queues it for the outermost locked handler on this thread.
void CallSlotOutsideLocks(SlotCall call);

// Calls queued on any thread and not carried out yet; 0 nearly always. A
// thread reads its own queuing here (the calls it queued before), so relaxed
// accesses suffice.
inline std::atomic<int> g_queued_slot_calls{0};

void RunQueuedSlotCallsOfThisThread();

// For a locked handler, once it has released its lock: carries out the calls
// this thread queued, unless a handler further up still holds a lock (it
// carries them out itself) or a run is under way further up this thread's
// stack (it carries on with them, in order). One relaxed load when nothing
// is queued, so the frame handler pays nothing for it.
inline void RunQueuedSlotCalls() {
  if (g_queued_slot_calls.load(std::memory_order_relaxed) != 0) RunQueuedSlotCallsOfThisThread();
}

}  // namespace kavro

#endif  // KAVRO_LOADER_DEFERRED_SLOT_CALLS_H
