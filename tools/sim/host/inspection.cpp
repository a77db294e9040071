/*
 * Loads the two inspector libraries and turns their text reports into one Inspection.
 * OpenInspectors comes first: it keeps the handles and passes the libraries' call readers to
 * CrashReport and SessionWatchdog. Inspect then asks each library for its report and has
 * ParseInspectorReport add the lines to the same Inspection, which is why checks carry of_plugin.
 * The member functions are lookups over the parsed result.
 */
#include "tools/sim/host/inspection.h"

#include <dlfcn.h>

#include <sstream>

#include "tools/foundation/report_reading.h"
#include "tools/inspector/inspector_report.h"
#include "tools/plugin_inspector/plugin_inspector.h"
#include "tools/sim/host/crash_report.h"
#include "tools/sim/host/session_watchdog.h"

namespace kavro::simhost {
namespace {

// Fills in only the figures; the name and the filled flag the caller has already set on timing are
// kept.
InspectedTiming WithTimes(const std::string& fields, InspectedTiming timing) {
  const tools::TimingFigures figures = tools::ReadTimingFigures(fields);
  timing.calls = figures.calls;
  timing.median_ns = figures.median_ns;
  timing.p99_ns = figures.p99_ns;
  timing.max_ns = figures.max_ns;
  timing.threads = figures.threads;
  return timing;
}

// Adds to *error instead of replacing it, so when both libraries fail the two reasons stand side
// by side, parted by "; ".
void* Open(const std::string& path, const char* what, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (handle == nullptr) {
    // dlerror clears its message when called, so the result is kept for both uses below.
    const char* why = dlerror();
    *error += std::string(error->empty() ? "" : "; ") + "the " + what + " does not load (" +
              (why != nullptr ? why : path) + ")";
  }
  return handle;  // kept: the library opens the same file
}

// The pointers lead into in.checks: they hold only while that Inspection lives and its checks do
// not grow.
std::vector<const InspectedCheck*> WithStatus(const Inspection& in, const char* status) {
  std::vector<const InspectedCheck*> found;
  for (const InspectedCheck& check : in.checks) {
    if (check.status == status) found.push_back(&check);
  }
  return found;
}

}  // namespace

// A slot the report does not name is not called empty: false means either filled or unknown.
bool Inspection::SlotEmpty(const std::string& slot) const {
  const InspectedTiming* timing = Slot(slot);
  return timing != nullptr && !timing->filled;
}

// Null when no slot has the name. The pointer leads into slots and is lost when that vector grows.
const InspectedTiming* Inspection::Slot(const std::string& slot) const {
  for (const InspectedTiming& timing : slots) {
    if (timing.name == slot) return &timing;
  }
  return nullptr;
}

std::string Inspection::Value(const std::string& key, const std::string& fallback) const {
  const auto found = values.find(key);
  return found == values.end() ? fallback : found->second;
}

int Inspection::Count(const std::string& status) const {
  int n = 0;
  for (const InspectedCheck& check : checks) n += check.status == status;
  return n;
}

std::vector<const InspectedCheck*> Inspection::Failed() const {
  return WithStatus(*this, "failed");
}

std::vector<const InspectedCheck*> Inspection::Warned() const {
  return WithStatus(*this, "warned");
}

bool ParseInspectorReport(const std::string& text, bool of_plugin, Inspection* inspection) {
  const char* header =
      of_plugin ? tools::kPluginInspectorReportHeader : tools::kInspectorReportHeader;
  // Lines of a later version of the grammar are left out.
  return tools::ReadReport(text, header, [&](const std::string& key, std::string rest) {
    // A copy of the whole rest, taken before TakeWord shortens it; the entry and map lines are
    // read from it.
    std::istringstream fields(rest);
    if (key.rfind("runtime.", 0) == 0 || key.rfind("plugin.", 0) == 0 ||
        key.rfind("recording.", 0) == 0) {
      inspection->values[key] = rest;
    } else if (key == "figure") {
      // A figure is stored under its own name, without a prefix. DisplayRateOf looks up
      // vsync_period_ns, which has none of the prefixes above, so among these lines only a figure
      // can supply it.
      const std::string name = tools::TakeWord(&rest);
      inspection->values[name] = rest;
    } else if (key == "slot") {
      tools::TakeWord(&rest);  // the index
      InspectedTiming slot;
      slot.name = tools::TakeWord(&rest);
      slot.filled = tools::TakeWord(&rest) == "filled";
      inspection->slots.push_back(WithTimes(rest, slot));
    } else if (key == "handler") {
      InspectedTiming handler;
      handler.name = tools::TakeWord(&rest);
      inspection->handlers.push_back(WithTimes(rest, handler));
    } else if (key == "slot_histogram" || key == "handler_histogram") {
      // After the slot's or handler's own line.
      const std::string name = tools::TakeWord(&rest);
      // Both choices are vectors of the same type, so the loop changes the stored timings and not
      // copies. A histogram whose name matches none of them is dropped.
      for (InspectedTiming& timing :
           key == "slot_histogram" ? inspection->slots : inspection->handlers) {
        if (timing.name == name) timing.histogram = tools::ReadHistogram(rest);
      }
    } else if (key == "entry") {
      InspectedCalls entry;
      std::string state;
      // The order differs from the map lines: here name, state, calls; there id, name, calls. Any
      // state but "resolved" counts as unresolved.
      fields >> entry.name >> state >> entry.calls;
      entry.resolved = state == "resolved";
      inspection->entry_points.push_back(entry);
    } else if (key == "map") {
      InspectedCalls entry;
      fields >> entry.id >> entry.name >> entry.calls;
      inspection->map_entries.push_back(entry);
    } else if (key == "check") {
      const tools::CheckFields fields = tools::ReadCheck(rest);
      InspectedCheck check;
      check.name = fields.name;
      check.status = fields.status;
      check.text = fields.text;
      check.of_plugin = of_plugin;
      inspection->checks.push_back(check);
    } else if (key == "note") {
      const std::string name = tools::TakeWord(&rest);
      // A note reaches only checks already read, so it must follow its check's line. Comparing
      // of_plugin keeps a plug-in's note off a runtime check of the same name, since both reports
      // share this vector.
      for (InspectedCheck& check : inspection->checks) {
        if (check.name == name && check.of_plugin == of_plugin) check.note = rest;
      }
    }
  });
}

// Must run before Inspect, which needs the handles. They are not closed here, because the
// functions registered below live inside the loaded libraries.
Inspectors OpenInspectors(const AppInstall& install, std::string* error) {
  Inspectors inspectors;
  inspectors.runtime = Open(install.runtime_path, "inspecting runtime", error);
  inspectors.plugin = Open(install.plugin_path, "inspecting XR plug-in", error);
  // fn is a null pointer passed only for its type, which becomes the type of the result. The
  // handle is tested first because on common Linux C libraries a null handle means RTLD_DEFAULT,
  // and dlsym would then search the whole process.
  const auto runtime = [&](auto* fn, const char* name) {
    return reinterpret_cast<decltype(fn)>(
        inspectors.runtime != nullptr ? dlsym(inspectors.runtime, name) : nullptr);
  };
  const auto plugin = [&](auto* fn, const char* name) {
    return reinterpret_cast<decltype(fn)>(
        inspectors.plugin != nullptr ? dlsym(inspectors.plugin, name) : nullptr);
  };
  // A reader is null when its library did not load or lacks the symbol.
  CrashReport::SetCallReaders(
      runtime(KavroInspectorCallInProgressFn{}, "kavroInspectorCallInProgress"),
      plugin(KavroPluginInspectorCallInProgressFn{}, KAVRO_PLUGIN_INSPECTOR_CALL_IN_PROGRESS),
      runtime(KavroInspectorLastHandlerFn{}, "kavroInspectorLastHandler"));
  SessionWatchdog::SetReaders(
      runtime(KavroInspectorCallsInProgressFn{}, "kavroInspectorCallsInProgress"),
      plugin(KavroPluginInspectorCallsInProgressFn{}, KAVRO_PLUGIN_INSPECTOR_CALLS_IN_PROGRESS));
  return inspectors;
}

Inspection Inspect(const Inspectors& inspectors) {
  Inspection inspection;
  // The runtime stands first so that its checks come before the plug-in's. Each row's read points
  // at the flag in the local inspection that its report sets.
  const struct {
    void* handle;
    const char* symbol;
    bool of_plugin;
    bool* read;
    const char* what;
  } reports[] = {
      {inspectors.runtime, "kavroInspectorReport", false, &inspection.runtime_read,
       "the inspecting runtime"},
      {inspectors.plugin, KAVRO_PLUGIN_INSPECTOR_REPORT, true, &inspection.plugin_read,
       "the inspecting XR plug-in"},
  };
  for (const auto& report : reports) {
    const auto fn =
        report.handle != nullptr
            ? reinterpret_cast<KavroInspectorReportFn>(dlsym(report.handle, report.symbol))
            : nullptr;
    // Reached both when the library did not load and when it lacks the report symbol. The other
    // report is still read, and the flag stays false.
    if (fn == nullptr) {
      inspection.unread.push_back(std::string(report.what) + " was not loaded: no report");
      continue;
    }
    *report.read = ParseInspectorReport(tools::ReportText(fn), report.of_plugin, &inspection);
    if (!*report.read) inspection.unread.push_back(std::string(report.what) + "'s report is cut");
  }
  return inspection;
}

}  // namespace kavro::simhost
