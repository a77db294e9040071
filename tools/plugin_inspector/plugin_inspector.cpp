// The inspecting XR plug-in (plugin_inspector.h): the four entry points the
// library resolves, forwarded to the plug-in under inspection, and the
// report.
#include "tools/plugin_inspector/plugin_inspector.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/foundation/elf_symbols.h"
#include "tools/foundation/library_folder.h"
#include "tools/foundation/report_writing.h"
#include "tools/plugin_inspector/call_mark.h"
#include "tools/plugin_inspector/java_state.h"
#include "tools/plugin_inspector/map_counters.h"

namespace kavro::plugininspector {

// With the initial-exec model the variable's offset is fixed when the library is loaded, so an
// access never goes through the dynamic linker's lazy allocation of thread storage.
// kavroPluginInspectorCallInProgress depends on that, as it may run in a signal handler.
thread_local Marks t_marks __attribute__((tls_model("initial-exec"))) = {nullptr, nullptr};

namespace {

constexpr char kInspectedPluginFile[] = "libQvsNativePluginInspected.so";

// The values index the names, the resolved pointers and the call counts alike, so the order here
// must match kEntryPointNames. kEntryPoints comes last and serves as their number.
enum EntryPoint { kLoad, kUnload, kFrustum, kKeyEvent, kEntryPoints };
constexpr const char* kEntryPointNames[kEntryPoints] = {"LoadXrSubsystems", "UnLoadXrSubsystems",
                                                        "GetFrustumInfo", "SetKeyEventToInput"};

struct InspectedPlugin {
  std::string path;
  bool loaded = false;
  std::string load_error;
  // Null where the name did not resolve, and null throughout when the load failed, so the
  // forwarding functions need just one test for both cases.
  void* entry_points[kEntryPoints] = {};
  // For each entry point that did not resolve by its C name, its C++ names.
  std::string mangled_forms[kEntryPoints];
};

// Which entry points resolved by their C names.
struct Resolved {
  // Turns the pointers into the flags that the search for C++ names and the report's text both
  // take.
  explicit Resolved(const InspectedPlugin& plugin) {
    for (int i = 0; i < kEntryPoints; ++i) by_entry[i] = plugin.entry_points[i] != nullptr;
  }
  bool by_entry[kEntryPoints];
};

// Tells the report whether a load has finished. The report must look here before it calls
// Inspected(), which would otherwise load the plug-in just because someone asked for a report.
std::atomic<bool> g_attempted{false};
std::atomic<uint64_t> g_entry_calls[kEntryPoints] = {};

// Opens the plug-in and resolves its entry points. A failure is not retried: it comes back as an
// object with loaded false and the reason in load_error, and Inspected() keeps that object.
InspectedPlugin* Load() {
  auto* plugin = new InspectedPlugin();  // kept for the process's lifetime
  // The folder is found from the address of this very function, so the path names the file beside
  // the library this code is in, without relying on the linker's search path.
  plugin->path =
      tools::FolderOfLibraryAt(reinterpret_cast<const void*>(&Load)) + kInspectedPluginFile;
  dlerror();
  // As the library opens a plug-in; never closed.
  void* handle = dlopen(plugin->path.c_str(), RTLD_LAZY);
  if (handle == nullptr) {
    // The earlier dlerror() call cleared any older message, so this text belongs to the dlopen
    // above. It may be null, which a std::string must not be assigned from, hence the fallback.
    const char* error = dlerror();
    plugin->load_error = error != nullptr ? error : "dlopen failed";
    return plugin;
  }
  // Loaded means just that dlopen succeeded; single entry points may still be missing, and the
  // report gives the two facts separately.
  plugin->loaded = true;
  for (int i = 0; i < kEntryPoints; ++i)
    plugin->entry_points[i] = dlsym(handle, kEntryPointNames[i]);
  const Resolved resolved(*plugin);
  tools::FindMangledEntryPoints(plugin->path, kEntryPointNames, resolved.by_entry, kEntryPoints,
                                plugin->mangled_forms);
  return plugin;
}

// The static's initializer runs once, and threads that arrive meanwhile wait for it, so concurrent
// first calls share one load and one result.
const InspectedPlugin& Inspected() {
  static const InspectedPlugin* plugin = [] {
    InspectedPlugin* loaded = Load();
    // Set after Load() has returned, so a report made during the first load still says that no
    // entry point was called. The release pairs with the acquire loads in the report.
    g_attempted.store(true, std::memory_order_release);
    return loaded;
  }();
  return *plugin;
}

// An entry point call: marked (from before the load, which runs the
// plug-in's constructors), counted, and the plug-in's function if it has one.
template <typename Fn>
Fn Enter(EntryPoint entry) {
  // Counted before the lookup, so calls of a missing function, or after a failed load, count too:
  // twelve such calls read "entry GetFrustumInfo missing 12".
  g_entry_calls[entry].fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<Fn>(Inspected().entry_points[entry]);
}

// ---- The report.

void EntryPointCheck(std::string* out) {
  if (!g_attempted.load(std::memory_order_acquire)) {
    tools::AppendCheck(out, "plugin.entry_points", "not_applicable",
                       "the library called no entry point");
    return;
  }
  const InspectedPlugin& plugin = Inspected();
  if (!plugin.loaded) {
    tools::AppendCheck(out, "plugin.entry_points", "failed",
                       "cannot load " + plugin.path + ": " + plugin.load_error);
    return;
  }
  const std::string missing = tools::UnresolvedEntryPointsText(
      kEntryPointNames, Resolved(plugin).by_entry, plugin.mangled_forms, kEntryPoints);
  if (missing.empty()) {
    tools::AppendCheck(
        out, "plugin.entry_points", "passed",
        "LoadXrSubsystems, UnLoadXrSubsystems, GetFrustumInfo and SetKeyEventToInput resolve");
  } else {
    tools::AppendCheck(out, "plugin.entry_points", "failed", missing);
  }
}

// A changed map is what fails this check; a plug-in that calls nothing still passes, with zero
// entries called. Two entries called three times and once read "calls 2 of the 40 entries: A 3, B
// 1", where A and B stand for their names.
void MapCheck(std::string* out, const std::vector<MapEntryCalls>& calls) {
  if (!MapHandedOver()) {
    tools::AppendCheck(out, "plugin.map", "not_applicable", "the plug-in was handed no map");
    return;
  }
  std::string called;
  int entries = 0;
  for (const MapEntryCalls& entry : calls) {
    if (entry.calls == 0) continue;
    ++entries;
    char text[96];
    std::snprintf(text, sizeof(text), "%s%s %llu", called.empty() ? "" : ", ", entry.name,
                  static_cast<unsigned long long>(entry.calls));
    called += text;
  }
  char head[96];
  std::snprintf(head, sizeof(head), "calls %d of the %zu entries%s", entries, calls.size(),
                entries > 0 ? ": " : "");
  const std::string changes = MapChanges();
  if (!changes.empty()) {
    tools::AppendCheck(
        out, "plugin.map", "failed",
        "the plug-in changed the map it was handed (" + changes + "); " + head + called);
  } else {
    tools::AppendCheck(out, "plugin.map", "passed", head + called);
  }
}

std::string ComposeReport() {
  std::string out = std::string(tools::kPluginInspectorReportHeader) + "\n";
  const bool attempted = g_attempted.load(std::memory_order_acquire);
  if (attempted) {
    const InspectedPlugin& plugin = Inspected();
    tools::AppendTextLine(&out, "plugin.file", plugin.path);
    tools::AppendLine(&out, "plugin.loaded %s", plugin.loaded ? "yes" : "no");
    if (!plugin.loaded) tools::AppendTextLine(&out, "plugin.load_error", plugin.load_error);
  } else {
    tools::AppendLine(&out, "plugin.loaded no");
    out += "plugin.load_error the library called no entry point\n";
  }
  for (int i = 0; i < kEntryPoints; ++i) {
    // The test of attempted comes first and short-circuits, which keeps Inspected() from loading
    // the plug-in here.
    const bool resolved = attempted && Inspected().entry_points[i] != nullptr;
    tools::AppendLine(
        &out, "entry %s %s %llu", kEntryPointNames[i], resolved ? "resolved" : "missing",
        static_cast<unsigned long long>(g_entry_calls[i].load(std::memory_order_relaxed)));
  }
  // Read once and used for both the map lines and the plugin.map check, so the two agree even if
  // the plug-in makes calls while the report is written.
  const std::vector<MapEntryCalls> calls = MapCalls();
  for (const MapEntryCalls& entry : calls) {
    tools::AppendLine(&out, "map %d %s %llu", entry.id, entry.name,
                      static_cast<unsigned long long>(entry.calls));
  }
  EntryPointCheck(&out);
  MapCheck(&out, calls);
  AppendJavaStateCheck(&out);
  out += "end\n";
  return out;
}

}  // namespace
}  // namespace kavro::plugininspector

using namespace kavro::plugininspector;

// The entry points with the types the library holds them with (the plug-in
// header's prototypes are left out: GetFrustumInfo's answer is the byte the
// library reads, handed back as the plug-in's function left it).
#define KAVRO_PLUGIN_INSPECTOR_EXPORT __attribute__((visibility("default")))
extern "C" {
KAVRO_PLUGIN_INSPECTOR_EXPORT void LoadXrSubsystems(void* unity_interfaces, void* loader_api_map);
KAVRO_PLUGIN_INSPECTOR_EXPORT void UnLoadXrSubsystems(void);
KAVRO_PLUGIN_INSPECTOR_EXPORT uint8_t GetFrustumInfo(void* a, void* b);
KAVRO_PLUGIN_INSPECTOR_EXPORT void SetKeyEventToInput(int32_t a, int32_t b);
}

extern "C" {

// Without the plug-in's own function each does what the library does
// without it: nothing, or false.
void LoadXrSubsystems(void* unity_interfaces, void* loader_api_map) {
  const Mark mark(&Marks::entry_point, "LoadXrSubsystems");
  // The pointer type is taken from this function's own declaration, so a change of the signature
  // carries over to the forwarded call.
  const auto load = Enter<decltype(&LoadXrSubsystems)>(kLoad);
  if (load == nullptr) return;
  // A null map is passed on as null, because CountingCopyOf reads through its argument.
  load(unity_interfaces,
       loader_api_map != nullptr ? CountingCopyOf(loader_api_map) : loader_api_map);
  CheckJavaStateAfter("LoadXrSubsystems");
}

void UnLoadXrSubsystems(void) {
  const Mark mark(&Marks::entry_point, "UnLoadXrSubsystems");
  if (const auto unload = Enter<decltype(&UnLoadXrSubsystems)>(kUnload)) {
    unload();
    CheckJavaStateAfter("UnLoadXrSubsystems");
  }
}

uint8_t GetFrustumInfo(void* a, void* b) {
  const Mark mark(&Marks::entry_point, "GetFrustumInfo");
  const auto frustum = Enter<decltype(&GetFrustumInfo)>(kFrustum);
  if (frustum == nullptr) return 0;
  // Held in a local so that the Java state can be checked between the plug-in's return and the
  // library's use of the answer.
  const uint8_t answer = frustum(a, b);
  CheckJavaStateAfter("GetFrustumInfo");
  return answer;
}

void SetKeyEventToInput(int32_t a, int32_t b) {
  const Mark mark(&Marks::entry_point, "SetKeyEventToInput");
  if (const auto key = Enter<decltype(&SetKeyEventToInput)>(kKeyEvent)) {
    key(a, b);
    CheckJavaStateAfter("SetKeyEventToInput");
  }
}

// The report is composed afresh on each call, so its length can differ between a call that asks
// for the size and the next: a count going from 9 to 10 adds a byte.
size_t kavroPluginInspectorReport(char* buffer, size_t capacity) {
  return kavro::tools::ExportReport(ComposeReport(), buffer, capacity);
}

size_t kavroPluginInspectorCallsInProgress(char* buffer, size_t capacity) {
  return kavro::tools::DescribeThreadCalls(buffer, capacity);
}

const char* kavroPluginInspectorCallInProgress(const char** map_entry) {
  // One copy of the calling thread's marks serves both answers; no lock is taken and nothing is
  // allocated.
  const Marks marks = t_marks;
  if (map_entry != nullptr) *map_entry = marks.map_entry;
  return marks.entry_point;
}

}  // extern "C"
