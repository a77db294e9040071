// Whether the calling thread is inside one of the library's event or frame
// handlers, i.e. running a managed callback, and whether it holds that
// handler's lock.
//
// A managed callback may set or clear callbacks of any kind, its own
// included. Such a call must neither wait for handlers nor take a lock that
// a handler may hold: the handler it would wait for may itself be waiting
// for this thread (a brightness callback clearing sensor while a sensor
// callback clears brightness), or be this very thread. So the set and clear
// functions ask this first, and inside a handler they only drop or store the
// callback. The runtime slots such a call reaches wait until the thread
// holds no lock of the library (loader/deferred_slot_calls.h).
#ifndef KAVRO_LOADER_HANDLER_SCOPE_H
#define KAVRO_LOADER_HANDLER_SCOPE_H

#include <atomic>

namespace kavro {

// How many handlers are on this thread's stack (a runtime may call a handler
// from inside a slot that a managed callback called), and how many of them
// hold their kind's lock. The frame handler is counted apart (see
// g_frame_callback_thread).
struct HandlerDepth {
  int handlers = 0;
  int locked = 0;
};
inline thread_local HandlerDepth t_handler_depth;

// Counts the calling thread as inside a handler for its scope; wraps each
// call of a managed event callback. Locked handlers (brightness, sensor,
// rotation) create it while they hold their kind's lock.
class HandlerScope {
 public:
  enum Lock { kNoLockHeld = 0, kLockHeld = 1 };

  explicit HandlerScope(Lock lock) : depth_(&t_handler_depth), locked_(lock) {
    // In a shared library each lookup of a thread-local variable may be a
    // call, which the compiler would rather repeat after the callback than
    // keep the address: hide where the address came from, so it is kept.
    asm("" : "+r"(depth_));
    ++depth_->handlers;
    depth_->locked += locked_;
  }
  ~HandlerScope() {
    --depth_->handlers;
    depth_->locked -= locked_;
  }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  HandlerDepth* depth_;
  int locked_;
};

// The frame handler, the one handler on a per-frame path, marks itself
// apart: it records the thread running the frame callback by its thread
// pointer, which is read in one instruction, where a thread-local variable
// of a shared library is reached through a call (and through an emulation
// on older Android versions). Only the holder of mutexCamera writes it, so
// a thread finds its own pointer here exactly while it runs the frame
// callback; null while no frame callback runs. Relaxed accesses suffice:
// the only question asked is whether the value is the asking thread's own
// pointer, which only that thread stores, and a thread always sees its own
// latest store (or a later one by another thread, which is not its pointer).
inline std::atomic<const void*> g_frame_callback_thread{nullptr};

inline const void* ThisThread() { return __builtin_thread_pointer(); }

// Marks the calling thread as running the frame callback for its scope.
// Called with mutexCamera held.
class FrameCallbackScope {
 public:
  FrameCallbackScope() { g_frame_callback_thread.store(ThisThread(), std::memory_order_relaxed); }
  ~FrameCallbackScope() { g_frame_callback_thread.store(nullptr, std::memory_order_relaxed); }
  FrameCallbackScope(const FrameCallbackScope&) = delete;
  FrameCallbackScope& operator=(const FrameCallbackScope&) = delete;
};

inline bool IsRunningFrameCallback() {
  return g_frame_callback_thread.load(std::memory_order_relaxed) == ThisThread();
}

inline bool IsInsideHandler() { return t_handler_depth.handlers > 0 || IsRunningFrameCallback(); }

// True while a handler further up this thread's stack holds its kind's lock
// (mutexCamera included).
inline bool HoldsHandlerLock() { return t_handler_depth.locked > 0 || IsRunningFrameCallback(); }

}  // namespace kavro

#endif  // KAVRO_LOADER_HANDLER_SCOPE_H
