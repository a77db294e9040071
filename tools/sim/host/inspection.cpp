#include "tools/sim/host/inspection.h"

#include <dlfcn.h>

#include <sstream>

#include "tools/inspector/inspector_report.h"
#include "tools/plugin_inspector/plugin_inspector.h"
#include "tools/sim/host/crash_report.h"
#include "tools/sim/host/report_text.h"
#include "tools/sim/host/session_watchdog.h"

namespace kavro::simhost {
namespace {

constexpr char kRuntimeHeader[] = "kavro-inspector-report 1";
constexpr char kPluginHeader[] = "kavro-plugin-inspector-report 1";

// The first word of rest, and rest after it and one space.
std::string TakeWord(std::string* rest) {
  const size_t space = rest->find(' ');
  std::string word = rest->substr(0, space);
  *rest = space == std::string::npos ? std::string() : rest->substr(space + 1);
  return word;
}

InspectedTiming ReadTimes(std::istringstream& fields, InspectedTiming timing) {
  fields >> timing.calls >> timing.median_ns >> timing.p99_ns >> timing.max_ns >> timing.threads;
  return timing;
}

void* Open(const std::string& path, const char* what, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error += std::string(error->empty() ? "" : "; ") + "the " + what + " does not load (" +
              (why != nullptr ? why : path) + ")";
  }
  return handle;  // kept: the library opens the same file
}

std::vector<const InspectedCheck*> WithStatus(const Inspection& in, const char* status) {
  std::vector<const InspectedCheck*> found;
  for (const InspectedCheck& check : in.checks) {
    if (check.status == status) found.push_back(&check);
  }
  return found;
}

}  // namespace

bool Inspection::SlotEmpty(const std::string& slot) const {
  const InspectedTiming* timing = Slot(slot);
  return timing != nullptr && !timing->filled;
}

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
  std::istringstream lines(text);
  std::string line;
  bool header = false, end = false;
  while (std::getline(lines, line)) {
    std::string rest = line;
    if (line == (of_plugin ? kPluginHeader : kRuntimeHeader)) {
      header = true;
      continue;
    }
    const std::string key = TakeWord(&rest);
    std::istringstream fields(rest);
    if (key == "end") {
      end = true;
    } else if (key.rfind("runtime.", 0) == 0 || key.rfind("plugin.", 0) == 0 ||
               key.rfind("recording.", 0) == 0) {
      inspection->values[key] = rest;
    } else if (key == "figure") {
      const std::string name = TakeWord(&rest);
      inspection->values[name] = rest;
    } else if (key == "slot") {
      int index = 0;
      std::string name, state;
      fields >> index >> name >> state;
      InspectedTiming slot;
      slot.name = name;
      slot.filled = state == "filled";
      inspection->slots.push_back(ReadTimes(fields, slot));
    } else if (key == "handler") {
      InspectedTiming handler;
      fields >> handler.name;
      inspection->handlers.push_back(ReadTimes(fields, handler));
    } else if (key == "entry") {
      InspectedCalls entry;
      std::string state;
      fields >> entry.name >> state >> entry.calls;
      entry.resolved = state == "resolved";
      inspection->entry_points.push_back(entry);
    } else if (key == "map") {
      InspectedCalls entry;
      fields >> entry.id >> entry.name >> entry.calls;
      inspection->map_entries.push_back(entry);
    } else if (key == "check") {
      InspectedCheck check;
      check.name = TakeWord(&rest);
      check.status = TakeWord(&rest);
      check.text = rest;
      check.of_plugin = of_plugin;
      inspection->checks.push_back(check);
    } else if (key == "note") {
      const std::string name = TakeWord(&rest);
      for (InspectedCheck& check : inspection->checks) {
        if (check.name == name && check.of_plugin == of_plugin) check.note = rest;
      }
    }
    // Lines of a later version of the grammar are left out.
  }
  return header && end;
}

Inspectors OpenInspectors(const AppInstall& install, std::string* error) {
  Inspectors inspectors;
  inspectors.runtime = Open(install.runtime_path, "inspecting runtime", error);
  inspectors.plugin = Open(install.plugin_path, "inspecting XR plug-in", error);
  const auto runtime = [&](auto* fn, const char* name) {
    return reinterpret_cast<decltype(fn)>(
        inspectors.runtime != nullptr ? dlsym(inspectors.runtime, name) : nullptr);
  };
  const auto plugin = [&](auto* fn, const char* name) {
    return reinterpret_cast<decltype(fn)>(
        inspectors.plugin != nullptr ? dlsym(inspectors.plugin, name) : nullptr);
  };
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
    if (fn == nullptr) {
      inspection.unread.push_back(std::string(report.what) + " was not loaded: no report");
      continue;
    }
    *report.read = ParseInspectorReport(ReportText(fn), report.of_plugin, &inspection);
    if (!*report.read) inspection.unread.push_back(std::string(report.what) + "'s report is cut");
  }
  return inspection;
}

}  // namespace kavro::simhost
