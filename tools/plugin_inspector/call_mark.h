// The inspecting plug-in's marks of the call each thread is in: the entry
// point the library called and, inside it or on any thread, the map entry
// the plug-in called. Thread-local, read by a fatal-signal handler (see
// kavroPluginInspectorCallInProgress).
#ifndef KAVRO_SIM_PLUGIN_INSPECTOR_CALL_MARK_H
#define KAVRO_SIM_PLUGIN_INSPECTOR_CALL_MARK_H

#include <atomic>

#include "tools/foundation/boot_clock.h"
#include "tools/foundation/thread_calls.h"

namespace kavro::plugininspector {

struct Marks {
  const char* entry_point;
  const char* map_entry;
};

// The initial-exec model: a plain load relative to the thread pointer, which
// the dynamic linker never has to allocate (see the inspecting runtime's
// marks).
extern thread_local Marks t_marks __attribute__((tls_model("initial-exec")));

// The kinds of call in the table other threads read (thread_calls.h).
enum PluginCallKind : int { kPluginEntryPointCall = 1, kMapEntryCall = 2 };

// Marks one field for its lifetime and gives the earlier value back; the
// call also goes into the thread's row of the table a watchdog reads.
class Mark {
 public:
  Mark(const char* Marks::*field, const char* name)
      : field_(field),
        outer_(t_marks.*field),
        outer_row_(tools::EnterThreadCall(
            field == &Marks::entry_point ? kPluginEntryPointCall : kMapEntryCall, name,
            tools::BootTimeNs())) {
    t_marks.*field_ = name;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // marked before the call begins
  }
  ~Mark() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_marks.*field_ = outer_;
    tools::LeaveThreadCall(outer_row_, tools::BootTimeNs());
  }
  Mark(const Mark&) = delete;
  Mark& operator=(const Mark&) = delete;

 private:
  const char* Marks::*field_;
  const char* outer_;
  tools::OuterCall outer_row_;
};

}  // namespace kavro::plugininspector

#endif  // KAVRO_SIM_PLUGIN_INSPECTOR_CALL_MARK_H
