// The session's watchdog: when for its timeout (10 s by default, --watchdog)
// the session's thread renders no frame, begins or ends no step of the
// host, and begins or returns no call through the inspectors (a slot, a
// library handler, a runtime or plug-in entry point, a map entry), the
// session is stuck: the watchdog names the call it is stuck in, on which
// thread and for how long, with any other thread's call that has been in
// progress as long, and hands that to the session's end, which writes the
// report and ends the process with kExitHung. No session can hang.
//
// Calls that keep returning on the runtime's own threads (its event
// streams, which go on while the session's thread waits) are no progress
// of the session: only the session's thread counts.
#ifndef KAVRO_SIM_HOST_SESSION_WATCHDOG_H
#define KAVRO_SIM_HOST_SESSION_WATCHDOG_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/inspector/inspector_report.h"
#include "tools/plugin_inspector/plugin_inspector.h"

namespace kavro::simhost {

// What the watchdog found.
struct Stall {
  double seconds = 0;  // how long the session's thread had not moved
  std::string call;    // the innermost call on the session's thread
  // "slot", "handler", "entry_point", "plugin_entry_point", "map_entry",
  // "host_step"
  std::string kind;
  std::string thread;  // "TID (NAME)"
  std::string text;    // in words, for the terminal and the failure
  // Calls on other threads in progress for at least the timeout, in words.
  std::vector<std::string> others;
};

// One followed thread's line of an inspector's table
// (kavroInspectorCallsInProgress).
struct ThreadCall {
  int64_t tid = 0;
  uint64_t returns = 0;
  int kind = 0;
  int64_t since_ns = 0;
  std::string name;
};
// The table's text as lines; a line that does not read is left out.
std::vector<ThreadCall> ParseThreadCalls(const std::string& text);

class SessionWatchdog {
 public:
  // The calling thread is the session's; the watchdog starts watching it,
  // judging stalls of timeout_s or longer. on_stall runs on the watchdog's
  // own thread, once, and does not return.
  static void Start(double timeout_s, std::function<void(const Stall&)> on_stall);
  // The inspectors' tables, once they are open.
  static void SetReaders(KavroInspectorCallsInProgressFn runtime,
                         KavroPluginInspectorCallsInProgressFn plugin);
  // The host moved on the session's thread: a frame rendered, a step begun
  // or ended.
  static void Progress();
  // The session ended: the watchdog stops judging. False when it already
  // judged the session stuck (its report is on its way: the caller waits).
  static bool Stop();
  // The kernel's id of the session's thread (0 before Start); any thread,
  // a signal handler too.
  static int64_t SessionThreadId();
  // The host's step on the session's thread, for the stall's text (a text
  // that lives for the process; null when none).
  static void SetStep(const char* step);
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SESSION_WATCHDOG_H
