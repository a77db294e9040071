/*
 * Watches one thread from another and, when it has not moved for the timeout, describes where it
 * is stuck. Start records the calling thread and launches a detached loop that compares one
 * Snapshot with the next; a snapshot joins the host's own counter with that thread's rows in the
 * two inspectors' tables. Progress, SetStep and SetReaders feed the loop through atomics, so they
 * need no lock. The loop and Stop both try to move g_state away from 0, and whichever succeeds
 * decides whether the session ended or hung.
 */
#include "tools/sim/host/session_watchdog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "tools/foundation/report_reading.h"
#include "tools/sim/common/boot_clock.h"
#include "tools/sim/host/report_lines.h"

namespace kavro::simhost {
namespace {

// 100 ms between looks, so a stall is noticed about 0.1 s late at most: with a 10 s timeout, at
// roughly 10.0 to 10.1 s.
constexpr int64_t kPollNs = 100000000;

std::atomic<int64_t> g_session_tid{0};
std::atomic<uint64_t> g_host_progress{0};
std::atomic<const char*> g_step{nullptr};
// Both tables stay null until SetReaders; Table then gives no rows and the host's counter alone
// shows movement.
std::atomic<KavroInspectorCallsInProgressFn> g_runtime_table{nullptr};
std::atomic<KavroPluginInspectorCallsInProgressFn> g_plugin_table{nullptr};
// 0 watching, 1 the session ended, 2 judged stuck.
std::atomic<int> g_state{0};

template <typename Fn>
std::vector<ThreadCall> Table(Fn fn) {
  if (fn == nullptr) return {};
  return ParseThreadCalls(tools::ReportText(fn));
}

std::string ThreadName(int64_t tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return Format("%lld (%s)", static_cast<long long>(tid), name.empty() ? "?" : name.c_str());
}

// The result points into the table passed in, so callers keep that table in a named local for as
// long as they use the row.
const ThreadCall* Of(const std::vector<ThreadCall>& table, int64_t tid) {
  for (const ThreadCall& row : table) {
    if (row.tid == tid) return &row;
  }
  return nullptr;
}

// What moves when the session's thread moves.
struct Snapshot {
  uint64_t host = 0;
  // A finished call changes the returns, a newly begun one the start time. Both are compared, so a
  // call that began since the last look counts as movement even before it returns.
  uint64_t runtime_returns = 0, plugin_returns = 0;
  int64_t runtime_since = 0, plugin_since = 0;
  bool operator==(const Snapshot& o) const {
    return host == o.host && runtime_returns == o.runtime_returns &&
           plugin_returns == o.plugin_returns && runtime_since == o.runtime_since &&
           plugin_since == o.plugin_since;
  }
};

// Null for any other number, which makes Describe fall through to the next candidate instead of
// naming a call it cannot classify.
const char* RuntimeKind(int kind) {
  return kind == 1 ? "slot" : kind == 2 ? "handler" : kind == 3 ? "entry_point" : nullptr;
}
const char* PluginKind(int kind) {
  return kind == 1 ? "plugin_entry_point" : kind == 2 ? "map_entry" : nullptr;
}

std::string InWords(const std::string& kind, const std::string& name) {
  if (kind == "slot") return "the runtime's slot " + name;
  if (kind == "handler") return "the library's handler " + name + ", which the runtime called";
  if (kind == "entry_point") return "the runtime's entry point " + name;
  if (kind == "plugin_entry_point") return "the XR plug-in's entry point " + name;
  if (kind == "map_entry") return "the library's " + name + ", which the XR plug-in called";
  return name;
}

Stall Describe(double seconds, int64_t now, double timeout_s) {
  Stall stall;
  stall.seconds = seconds;
  const int64_t tid = g_session_tid.load();
  stall.thread = ThreadName(tid);
  const std::vector<ThreadCall> runtime = Table(g_runtime_table.load());
  const std::vector<ThreadCall> plugin = Table(g_plugin_table.load());
  // The runtime's calls lie innermost (the plug-in's map entries and entry
  // points reach the runtime through the library), the host's step outermost.
  const ThreadCall* in_runtime = Of(runtime, tid);
  const ThreadCall* in_plugin = Of(plugin, tid);
  if (in_runtime != nullptr && RuntimeKind(in_runtime->kind) != nullptr) {
    stall.kind = RuntimeKind(in_runtime->kind);
    stall.call = in_runtime->name;
  } else if (in_plugin != nullptr && PluginKind(in_plugin->kind) != nullptr) {
    stall.kind = PluginKind(in_plugin->kind);
    stall.call = in_plugin->name;
  } else {
    const char* step = g_step.load();
    stall.kind = "host_step";
    stall.call = step != nullptr ? step : "the session's start";
  }
  stall.text = Format("the session made no progress for %.1f s: the session's thread %s is in %s",
                      seconds, stall.thread.c_str(), InWords(stall.kind, stall.call).c_str());
  // A host_step stall already has the step as its call, so the step is added only when an
  // inspected call was named.
  if (stall.kind != "host_step" && g_step.load() != nullptr)
    stall.text += Format(", during %s", g_step.load());
  const auto others = [&](const std::vector<ThreadCall>& table, const char* (*kind_of)(int)) {
    for (const ThreadCall& row : table) {
      const char* kind = kind_of(row.kind);
      if (row.tid == tid || kind == nullptr) continue;
      const double for_s = static_cast<double>(now - row.since_ns) * 1e-9;
      // Short calls on other threads are normal. With a 10 s timeout a call begun 3 s ago is left
      // out, one begun 12 s ago is listed.
      if (for_s < timeout_s) continue;
      stall.others.push_back(Format("thread %s is in %s for %.1f s", ThreadName(row.tid).c_str(),
                                    InWords(kind, row.name).c_str(), for_s));
    }
  };
  others(runtime, &RuntimeKind);
  others(plugin, &PluginKind);
  return stall;
}

// A thread with no row leaves zeros, so its first appearance in a table differs from the last
// snapshot and counts as progress.
Snapshot Take() {
  Snapshot s;
  s.host = g_host_progress.load();
  const int64_t tid = g_session_tid.load();
  const std::vector<ThreadCall> runtime = Table(g_runtime_table.load());
  if (const ThreadCall* row = Of(runtime, tid)) {
    s.runtime_returns = row->returns;
    s.runtime_since = row->since_ns;
  }
  const std::vector<ThreadCall> plugin = Table(g_plugin_table.load());
  if (const ThreadCall* row = Of(plugin, tid)) {
    s.plugin_returns = row->returns;
    s.plugin_since = row->since_ns;
  }
  return s;
}

}  // namespace

std::vector<ThreadCall> ParseThreadCalls(const std::string& text) {
  std::vector<ThreadCall> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    ThreadCall row;
    if (fields >> row.tid >> row.returns >> row.kind >> row.since_ns >> row.name)
      rows.push_back(row);
  }
  return rows;
}

void SessionWatchdog::Start(double timeout_s, std::function<void(const Stall&)> on_stall) {
  // Taken here, before the thread starts: inside the lambda the call would give the watchdog's own
  // id.
  g_session_tid.store(static_cast<int64_t>(syscall(SYS_gettid)));
  std::thread([timeout_s, on_stall = std::move(on_stall)] {
    const auto timeout_ns = static_cast<int64_t>(timeout_s * 1e9);
    Snapshot last = Take();
    int64_t last_change = sim::BootTimeNs();
    while (g_state.load() == 0) {
      sim::SleepUntil(sim::BootTimeNs() + kPollNs);
      const int64_t now = sim::BootTimeNs();
      const Snapshot seen = Take();
      if (!(seen == last)) {
        last = seen;
        last_change = now;
        continue;
      }
      if (now - last_change < timeout_ns) continue;
      int watching = 0;
      // Stop may have ended the session since the loop's test. Only the side that changes 0 first
      // goes on, so an ended session is not reported as stuck.
      if (!g_state.compare_exchange_strong(watching, 2)) return;
      on_stall(Describe(static_cast<double>(now - last_change) * 1e-9, now, timeout_s));
      return;
    }
  }).detach();
}

void SessionWatchdog::SetReaders(KavroInspectorCallsInProgressFn runtime,
                                 KavroPluginInspectorCallsInProgressFn plugin) {
  g_runtime_table.store(runtime);
  g_plugin_table.store(plugin);
}

// Relaxed order is enough: only the change of the number matters, and no other data is published
// through it.
void SessionWatchdog::Progress() { g_host_progress.fetch_add(1, std::memory_order_relaxed); }

bool SessionWatchdog::Stop() {
  int watching = 0;
  // A failed exchange puts the state it found in watching: 1 means an earlier Stop, so a repeated
  // call is still true; 2 means a stall was judged, hence false.
  return g_state.compare_exchange_strong(watching, 1) || watching == 1;
}

void SessionWatchdog::SetStep(const char* step) { g_step.store(step); }

int64_t SessionWatchdog::SessionThreadId() { return g_session_tid.load(); }

}  // namespace kavro::simhost
