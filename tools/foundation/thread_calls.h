// Every thread's call through an inspector, readable from another thread:
// for a watchdog that names the call a stalled session is stuck in, on
// which thread and for how long, and that tells a thread that still makes
// and finishes calls from one that does not.
//
// A thread takes a row of a fixed table at its first call and gives it back
// when it ends (rows are never allocated). Its row holds its kernel id, its
// innermost call (kind and name), when that call began or, between calls,
// when the last one returned, and how many calls returned on it. Only the
// row's thread writes it, with relaxed atomic stores; a reader sees each
// field whole. A thread that finds the table full is not followed.
//
// Each inspector library has one table of its own (the foundation is linked
// statically into each).
#ifndef KAVRO_TOOLS_FOUNDATION_THREAD_CALLS_H
#define KAVRO_TOOLS_FOUNDATION_THREAD_CALLS_H

#include <cstddef>
#include <cstdint>

namespace kavro::tools {

// The calling thread's innermost call before a call began, given back when
// it returns.
struct OuterCall {
  int kind;
  const char* name;
  int64_t since_ns;
};

// The calling thread begins a call of this kind and name (a text that lives
// for the process) at now_ns on the boot clock; kind is not 0. The caller
// reads the clock: a wrapper that times its call hands its own stamps in.
OuterCall EnterThreadCall(int kind, const char* name, int64_t now_ns);
// The call begun with EnterThreadCall returned at now_ns.
void LeaveThreadCall(const OuterCall& outer, int64_t now_ns);

// The followed threads as text, one line each:
//   TID RETURNS KIND SINCE_NS NAME
// KIND 0 and NAME "-" for a thread between calls. At most capacity - 1
// bytes and a terminator into buffer; returns the whole length.
size_t DescribeThreadCalls(char* buffer, size_t capacity);

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_THREAD_CALLS_H
