#include "tools/inspector/call_in_progress.h"

#include <atomic>

#include "tools/inspector/inspector_report.h"
#include "tools/inspector/thread_local_model.h"

namespace kavro::inspector {
namespace {

// The mark is read by a fatal-signal handler: in the initial-exec model
// where the platform allows it (thread_local_model.h).
struct Mark {
  CallKind kind;
  const char* name;
};
thread_local Mark t_mark KAVRO_INSPECTOR_INITIAL_EXEC_TLS = {kNoCall, nullptr};
// The library handler this thread last called for the runtime.
thread_local const char* t_last_handler KAVRO_INSPECTOR_INITIAL_EXEC_TLS = nullptr;

}  // namespace

CallInProgress::CallInProgress(CallKind kind, const char* name, int64_t begin_ns)
    : outer_kind_(t_mark.kind),
      outer_name_(t_mark.name),
      outer_row_(tools::EnterThreadCall(kind, name, begin_ns)) {
  t_mark = Mark{kind, name};
  // A signal on this thread sees the mark before the call begins.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

int64_t CallInProgress::Return() {
  const int64_t end_ns = tools::BootTimeNs();
  if (returned_) return end_ns;
  returned_ = true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (t_mark.kind == kHandlerCall) t_last_handler = t_mark.name;
  t_mark = Mark{outer_kind_, outer_name_};
  tools::LeaveThreadCall(outer_row_, end_ns);
  return end_ns;
}

CallInProgress::~CallInProgress() {
  if (!returned_) Return();
}

const char* CurrentCall(CallKind* kind) {
  const Mark mark = t_mark;
  if (kind != nullptr) *kind = mark.kind;
  return mark.name;
}

}  // namespace kavro::inspector

extern "C" const char* kavroInspectorLastHandler(void) { return kavro::inspector::t_last_handler; }

extern "C" size_t kavroInspectorCallsInProgress(char* buffer, size_t capacity) {
  return kavro::tools::DescribeThreadCalls(buffer, capacity);
}

extern "C" const char* kavroInspectorCallInProgress(int* kind) {
  kavro::inspector::CallKind call = kavro::inspector::kNoCall;
  const char* name = kavro::inspector::CurrentCall(&call);
  if (kind != nullptr) *kind = call;
  return name;
}
