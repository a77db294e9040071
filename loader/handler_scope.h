// Whether the calling thread is inside one of the library's event or frame
// handlers, i.e. running a managed callback.
//
// A managed callback may set or clear callbacks of any kind, its own
// included. Such a call must neither wait for handlers nor take a lock that
// a handler may hold: the handler it would wait for may itself be waiting
// for this thread (a brightness callback clearing sensor while a sensor
// callback clears brightness), or be this very thread. So the set and clear
// functions ask this first, and inside a handler they only drop or store the
// callback.
#ifndef KAVRO_LOADER_HANDLER_SCOPE_H
#define KAVRO_LOADER_HANDLER_SCOPE_H

namespace kavro {

// How many handlers are on this thread's stack: a runtime may call a handler
// from inside a slot that a managed callback called.
inline thread_local int t_handler_depth = 0;

// Counts the calling thread as inside a handler for its scope; wraps each
// call of a managed callback.
class HandlerScope {
 public:
  HandlerScope() : depth_(t_handler_depth) { ++depth_; }
  ~HandlerScope() { --depth_; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  // Looked up once: in a shared library each lookup of a thread-local
  // variable may be a call.
  int& depth_;
};

inline bool IsInsideHandler() { return t_handler_depth > 0; }

}  // namespace kavro

#endif  // KAVRO_LOADER_HANDLER_SCOPE_H
