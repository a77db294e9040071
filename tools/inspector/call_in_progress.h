// What each thread is calling through the inspector at this moment: the
// innermost slot, library handler or entry point on the thread, for a crash
// report that names the call a fatal signal interrupted.
//
// A CallInProgress on the caller's stack marks its call until it returns
// and gives the thread's earlier mark back then, so calls nest (a runtime
// thread in the library's handler that calls a slot). Marking costs two
// thread-local stores and no lock; reading the calling thread's mark
// allocates nothing and takes no lock, so a fatal-signal handler may do it.
//
// The mark also goes into the thread's row of the table that other threads
// read (thread_calls.h): a watchdog names the call a stalled session is in.
// The row's times are the call's own beginning and return on the boot clock,
// the very stamps a wrapper times the call by, so marking reads no clock of
// its own.
#ifndef KAVRO_INSPECTOR_CALL_IN_PROGRESS_H
#define KAVRO_INSPECTOR_CALL_IN_PROGRESS_H

#include <cstdint>

#include "tools/foundation/boot_clock.h"
#include "tools/foundation/thread_calls.h"

namespace kavro::inspector {

// The kinds of call, as kavroInspectorCallInProgress reports them.
enum CallKind : int { kNoCall = 0, kSlotCall = 1, kHandlerCall = 2, kEntryPointCall = 3 };

class CallInProgress {
 public:
  // name: a text that lives for the process (a slot's, a handler's name);
  // begin_ns: when the call began, on the boot clock.
  CallInProgress(CallKind kind, const char* name, int64_t begin_ns = tools::BootTimeNs());
  // The call returned: reads the boot clock, gives the thread's earlier mark
  // back and returns the time read. The destructor does it for a call that
  // did not say so.
  int64_t Return();
  ~CallInProgress();
  CallInProgress(const CallInProgress&) = delete;
  CallInProgress& operator=(const CallInProgress&) = delete;

 private:
  CallKind outer_kind_;
  const char* outer_name_;
  tools::OuterCall outer_row_;
  bool returned_ = false;
};

// The calling thread's innermost mark: its name (null when none) and kind.
const char* CurrentCall(CallKind* kind);

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_CALL_IN_PROGRESS_H
