/*
 * Turns what the inspectors found, together with the host's own record of the session, into the
 * runtime, plug-in and conformance sections of the report. The functions read the record without
 * changing it and write through Row and More, so their lines can be printed or collected. The
 * runtime and plug-in sections stop early when their inspector's report was not read, so that
 * absent figures are not shown as zeros.
 */
#include "tools/sim/host/report_sections.h"

#include <cstdlib>

#include "tools/sim/host/report_lines.h"

namespace kavro::simhost {
namespace {

// "once", "3 times"
std::string Times(uint64_t n) {
  return n == 1 ? std::string("once") : Format("%llu times", static_cast<unsigned long long>(n));
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void PrintIdentity(const SessionRecord& r) {
  const Inspection& in = r.inspection;
  std::string identity;
  const std::string name = in.Value("runtime.name", "-"), author = in.Value("runtime.author", "-");
  // Presence of the key decides, not its text, so a runtime that gave an empty name is told apart
  // from one that gave none. The name's key answers for the author too.
  identity = in.values.count("runtime.name") > 0
                 ? "name " + Quoted(name) + ", author " + Quoted(author)
                 : "no name or author (getKavroXRRuntimeInfo missing or not called)";
  identity += in.values.count("runtime.api_version") > 0
                  ? ", API version " + in.Value("runtime.api_version")
                  : ", no API version (getKavroXRAPIVersion missing or not called)";
  More(identity);
  const long calls = std::atol(in.Value("runtime.environment_calls", "0").c_str());
  // An absent count reads as 0 and takes the first text. With 3 calls and 25000 ns the line says
  // "environment call 3 times, the last in 25.0 us".
  More(calls == 0
           ? std::string("no environment call (getKavroXREnvironment2 missing or not called)")
           : Format("environment call %s, the last in %s", Times(calls).c_str(),
                    Duration(std::atoll(in.Value("runtime.environment_call_ns").c_str())).c_str()));
}

void PrintPreloadList(const SessionRecord& r) {
  const std::string names =
      r.preload_names.empty() ? std::string("empty") : Join(r.preload_names, ", ");
  // The first match wins: --preload outranks a replay, and a replay outranks the choice of
  // runtime. An empty runtime option means the simulated one.
  const char* origin = !r.options.preload.empty()  ? "given with --preload"
                       : !r.options.replay.empty() ? "the replay runtime needs none"
                       : r.options.runtime.empty() ? "the simulated runtime's DSP module"
                                                   : "the other libraries of the runtime's folder";
  More(r.options.terrabox ? std::string("no preload list on the Terrabox host device")
                          : "preload list: " + names + " (" + origin + ")");
}

// Goes over the slots twice: first to count the filled ones and set aside those never called,
// since the heading needs the count, then to print the table of the called ones.
void PrintSlots(const Inspection& in) {
  int filled = 0;
  std::vector<std::string> never_called;
  for (const InspectedTiming& slot : in.slots) {
    if (!slot.filled) continue;
    ++filled;
    if (slot.calls == 0) never_called.push_back(slot.name);
  }
  std::string head = Format("%d of %zu callable slots filled", filled, in.slots.size());
  const long reserved = std::atol(in.Value("runtime.reserved_filled", "0").c_str());
  if (reserved > 0) head += Format(", and %ld reserved slots hold something", reserved);
  Row("Slots", head);
  for (const InspectedCheck& check : in.checks) {
    // The per-frame finding is taken from the note of the conformance check of this name; without
    // such a check, or with an empty note, the line is left out.
    if (check.name == "per_frame_slots" && !check.note.empty()) {
      More("per-frame slots " + check.note + " (the library calls them every frame)");
    }
  }
  // With no slot filled the table and the handlers' line are both left out.
  if (filled == 0) return;
  More(Format("%-38s %8s %10s %10s %10s  %s", "slot called", "calls", "median", "p99", "max",
              "threads"));
  for (const InspectedTiming& slot : in.slots) {
    // A slot without calls has no timings worth a row; its name appears in the "never called" list
    // instead.
    if (!slot.filled || slot.calls == 0) continue;
    // These widths repeat those of the heading above, so a column has to be changed in both.
    More(Format("%-38s %8llu %10s %10s %10s  %s", slot.name.c_str(),
                static_cast<unsigned long long>(slot.calls), Duration(slot.median_ns).c_str(),
                Duration(slot.p99_ns).c_str(), Duration(slot.max_ns).c_str(),
                slot.threads > 1 ? "several" : "one"));
  }
  if (!never_called.empty()) More("filled, never called: " + Join(never_called, ", "));
  std::vector<std::string> handlers;
  for (const InspectedTiming& handler : in.handlers) {
    if (handler.calls == 0) continue;
    handlers.push_back(Format("%s %llu (median %s, max %s)", handler.name.c_str(),
                              static_cast<unsigned long long>(handler.calls),
                              Duration(handler.median_ns).c_str(),
                              Duration(handler.max_ns).c_str()));
  }
  if (!handlers.empty())
    More("the library's handlers, as the runtime called them: " + Join(handlers, ", "));
}

}  // namespace

// The preload list is printed on each path, because it comes from the host's record and not from
// the inspector's report.
void PrintRuntimeSection(const SessionRecord& r) {
  Row("Runtime", r.runtime_path + (r.simulated_runtime ? " (simulated glasses)" : "") +
                     ", through the inspecting runtime");
  const Inspection& in = r.inspection;
  if (!in.runtime_read) {
    More(
        "the inspecting runtime's report was not read: what the runtime filled and how fast it "
        "answered are unknown");
    PrintPreloadList(r);
    return;
  }
  // An absent value counts as not loaded. The identity is then replaced by the load error, while
  // the preload list and the slots still follow.
  if (in.Value("runtime.loaded") != "yes") {
    More("not loaded: " + in.Value("runtime.load_error", "unknown"));
  } else {
    PrintIdentity(r);
  }
  PrintPreloadList(r);
  // Session::Collect sets this flag when the runtime offers the simulator's statistics function,
  // so other runtimes get no such line.
  if (r.runtime_stats_known) {
    More(Format("DSP module of the preload list %s; ADSP_LIBRARY_PATH \"%s\"",
                r.runtime.dsp_module_preloaded ? "loaded first" : "not loaded",
                r.runtime.adsp_library_path));
  }
  PrintSlots(in);
}

// Load count and missing functions come from the sample plug-in's own statistics. Another plug-in
// reports nothing of itself, so its line gives the path and the map size the host can see.
void PrintPluginSection(const SessionRecord& r) {
  if (!r.plugin_loaded) {
    Row("XR plug-in", "not loaded");
  } else if (r.sample_plugin) {
    Row("XR plug-in", Format("loaded %d time(s), map of %d entries, %d wanted functions missing",
                             r.plugin.load_calls, r.plugin.map_entries, r.plugin.missing_ids));
  } else {
    Row("XR plug-in", r.plugin_path + " (not the simulator's)");
    More(Format("LoadXrSubsystems called with a map of %d entries", r.plugin.map_entries));
  }
  if (r.plugin_loaded && !r.plugin_frame_hook) {
    More(
        "no per-frame hook \"KavroSimRenderFrame\" (optional, see kavroxr/xr_plugin_api.h): "
        "the frame loop rendered no frames");
  }
  const Inspection& in = r.inspection;
  // What follows needs the inspector's counts; the lines above rest on the host's record and are
  // printed without them.
  if (!in.plugin_read) {
    More("the inspecting XR plug-in's report was not read");
    return;
  }
  std::vector<std::string> entry_points, called;
  for (const InspectedCalls& entry : in.entry_points) {
    // Entry points are listed even with 0 calls, so a missing or unused one shows, whereas the
    // map's entries below appear when called at least once.
    entry_points.push_back(entry.name + (entry.resolved ? " " : " (missing) ") +
                           Format("%llu", static_cast<unsigned long long>(entry.calls)));
  }
  for (const InspectedCalls& entry : in.map_entries) {
    if (entry.calls > 0) {
      called.push_back(entry.name + Format(" %llu", static_cast<unsigned long long>(entry.calls)));
    }
  }
  More("entry points the library called, and how often: " + Join(entry_points, ", "));
  // Both texts give the map's full size, so "called 12 of 80" can be told from a map that was
  // small to begin with.
  More(called.empty()
           ? Format("the plug-in called none of the map's %zu entries", in.map_entries.size())
           : Format("map entries the plug-in called (%zu of %zu): ", called.size(),
                    in.map_entries.size()) +
                 Join(called, ", "));
}

void PrintConformanceSection(const SessionRecord& r) {
  const Inspection& in = r.inspection;
  Row("Conformance",
      Format("%zu checks: %d passed, %d warned, %d failed, %d not applicable (each in "
             "conformance.xml)",
             in.checks.size(), in.Count("passed"), in.Count("warned"), in.Count("failed"),
             in.Count("not_applicable")));
  // The failed and warned checks and the notes lead the report (report.cpp).
  std::vector<std::string> not_applicable;
  // Checks that did not apply are named here because they appear neither among the failures and
  // warnings at the report's head nor, by name, in the counts above.
  for (const InspectedCheck& check : in.checks) {
    if (check.status == "not_applicable") not_applicable.push_back(check.name);
  }
  if (!not_applicable.empty()) More("not applicable: " + Join(not_applicable, ", "));
}

}  // namespace kavro::simhost
