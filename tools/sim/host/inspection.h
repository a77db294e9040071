// What the inspectors found in a session, read back from their reports: the
// inspecting runtime's (inspector/inspector_report.h) and the inspecting XR
// plug-in's (plugin_inspector/plugin_inspector.h), which share one grammar.
//
// The host opens both inspectors where the library will open them before
// the session starts, so that a crash report can ask them for the call in
// progress from the first entry point on; the inspected runtime and plug-in
// load only when the library first calls them, as without the inspectors.
#ifndef KAVRO_SIM_HOST_INSPECTION_H
#define KAVRO_SIM_HOST_INSPECTION_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/foundation/report_writing.h"
#include "tools/sim/host/app_install.h"

namespace kavro::simhost {

struct InspectedCheck {
  std::string name;    // "entry_points", "timing.getHeadPose", "plugin.map", ...
  std::string status;  // "passed", "warned", "failed" or "not_applicable"
  std::string text;    // the figures, the first offending values, or why not applicable
  std::string note;    // empty when nothing is noted
  bool of_plugin = false;
  bool of_session = false;  // the host's own check of the session
  // With several lifecycles (--cycles): the cycle, from 1, in which the
  // check first failed (or warned); 0 when it passed or ran one cycle.
  int cycle = 0;

  // Its test suite in conformance.xml: "runtime", "plugin" or "session".
  const char* suite() const { return of_session ? "session" : of_plugin ? "plugin" : "runtime"; }
};

// A slot's or a handler's calls and their times.
struct InspectedTiming {
  std::string name;
  bool filled = false;  // slots only
  uint64_t calls = 0;
  int64_t median_ns = 0, p99_ns = 0, max_ns = 0;
  int threads = 0;
  std::vector<tools::HistogramBucket> histogram;  // the buckets with calls, shortest first
};

// A loader API map entry or a plug-in entry point, with its calls.
struct InspectedCalls {
  std::string name;
  int id = -1;           // map entries only
  bool resolved = true;  // entry points only
  uint64_t calls = 0;
};

struct Inspection {
  bool runtime_read = false;        // the inspecting runtime's report was read whole
  bool plugin_read = false;         // the inspecting plug-in's
  std::vector<std::string> unread;  // why a report was not read
  // runtime.*, plugin.*, recording.* (the recording mode's state, file,
  // records written and dropped) and the figures
  std::map<std::string, std::string> values;
  std::vector<InspectedTiming> slots;  // callable slots, in index order
  std::vector<InspectedTiming> handlers;
  std::vector<InspectedCalls> entry_points;  // the plug-in's four
  std::vector<InspectedCalls> map_entries;   // in the map's order
  std::vector<InspectedCheck> checks;        // the runtime's, then the plug-in's

  // A slot the report names as empty (false when the report was not read).
  bool SlotEmpty(const std::string& slot) const;
  const InspectedTiming* Slot(const std::string& slot) const;
  std::string Value(const std::string& key, const std::string& fallback = "") const;
  int Count(const std::string& status) const;
  std::vector<const InspectedCheck*> Failed() const;
  std::vector<const InspectedCheck*> Warned() const;
};

// The inspectors, opened where the library will open them; null handles for
// one that does not load (the reason in *error).
struct Inspectors {
  void* runtime = nullptr;
  void* plugin = nullptr;
};
Inspectors OpenInspectors(const AppInstall& install, std::string* error);

// Both reports as they stand.
Inspection Inspect(const Inspectors& inspectors);

// One report's text into `inspection`; false when it lacks its header or its
// end line. Exposed for tests.
bool ParseInspectorReport(const std::string& text, bool of_plugin, Inspection* inspection);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_INSPECTION_H
