/*
 * Puts counting functions between a plug-in and the library's: CountingCopyOf stores the library's
 * pointers in an array indexed by identifier and hands out a map of Counter functions, which load
 * those pointers on each call and raise the counts that MapCalls reads. Pointers and counts are
 * atomics, so a counted call takes no lock; one mutex guards the handed-out map and the snapshot
 * that MapChanges compares it with. CountingCopyOf has to store an entry before its counter is
 * called, since the counter calls whatever pointer it finds.
 */
#include "tools/plugin_inspector/map_counters.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "kavroxr/xr_plugin_api.h"
#include "tools/plugin_inspector/call_mark.h"

namespace kavro::plugininspector {
namespace {

// Identifiers run from 0 to 44.
constexpr int kIdentifiers = 45;
std::atomic<void*> g_library_entry[kIdentifiers] = {};
std::atomic<uint64_t> g_calls[kIdentifiers] = {};

template <QVS::LoaderApiMapping Id, typename Fn>
struct Counter;

// Splitting the function type into R and A... gives Call the very signature of the library's
// function. A plain function pointer carries no state, so the identifier is a template argument
// and each entry gets a function of its own.
template <QVS::LoaderApiMapping Id, typename R, typename... A>
struct Counter<Id, R(A...)> {
  static_assert(Id >= 0 && Id < kIdentifiers, "an identifier beyond the counters");
  static R Call(A... args) {
    g_calls[Id].fetch_add(1, std::memory_order_relaxed);
    const auto library =
        reinterpret_cast<R (*)(A...)>(g_library_entry[Id].load(std::memory_order_acquire));
    // A named local, so that it is still alive while the library's function runs in the return
    // statement.
    const Mark mark(&Marks::map_entry, KavroLoaderApiEntry<Id>::kName);
    return library(args...);
  }
};

struct Entry {
  int id;
  const char* name;
  void* counter;
};
const Entry kEntries[] = {
#define KAVRO_PLUGIN_INSPECTOR_ENTRY_(id, enumerator, function, type) \
  {id, #function,                                                     \
   reinterpret_cast<void*>(                                           \
       &Counter<QVS::enumerator, KavroLoaderApiEntry<QVS::enumerator>::Function>::Call)},
    KAVRO_LOADER_API_MAP(KAVRO_PLUGIN_INSPECTOR_ENTRY_)
#undef KAVRO_PLUGIN_INSPECTOR_ENTRY_
};

const Entry* Known(int id) {
  for (const Entry& entry : kEntries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

struct Copy {
  std::mutex mutex;  // guards `handed` and the copy's filling
  QVS::LoaderApiMap* map = nullptr;
  QVS::LoaderApiMap handed;  // what the copy held when the plug-in got it
};
Copy& TheCopy() {
  static auto* copy = new Copy();  // never destroyed: the plug-in may keep the map
  return *copy;
}

}  // namespace

void* CountingCopyOf(const void* library_map) {
  Copy& copy = TheCopy();
  std::lock_guard<std::mutex> lock(copy.mutex);
  if (copy.map == nullptr) copy.map = new QVS::LoaderApiMap();
  for (const auto& [id, function] : *static_cast<const QVS::LoaderApiMap*>(library_map)) {
    if (copy.handed.count(id) > 0) continue;  // as the library: a present identifier stays
    const Entry* known = Known(id);
    // Stored before the counter goes into the copy; the release pairs with the acquire load in
    // Call.
    if (known != nullptr) g_library_entry[id].store(function, std::memory_order_release);
    // A null function stays null even under a known identifier, so the plug-in can still see that
    // the entry is absent.
    void* const given = known != nullptr && function != nullptr ? known->counter : function;
    copy.map->emplace(id, given);
    copy.handed.emplace(id, given);
  }
  return copy.map;
}

std::vector<MapEntryCalls> MapCalls() {
  std::vector<MapEntryCalls> calls;
  for (const Entry& entry : kEntries) {
    calls.push_back({entry.id, entry.name, g_calls[entry.id].load(std::memory_order_relaxed)});
  }
  return calls;
}

void* LibraryEntry(int id) {
  return id >= 0 && id < kIdentifiers ? g_library_entry[id].load(std::memory_order_acquire)
                                      : nullptr;
}

bool MapHandedOver() {
  Copy& copy = TheCopy();
  std::lock_guard<std::mutex> lock(copy.mutex);
  return copy.map != nullptr;
}

std::string MapChanges() {
  Copy& copy = TheCopy();
  std::lock_guard<std::mutex> lock(copy.mutex);
  if (copy.map == nullptr) return std::string();
  std::string changes;
  auto add = [&](const char* what, int id) {
    char text[96];
    const Entry* known = Known(id);
    std::snprintf(text, sizeof(text), "%s %d%s%s%s", what, id, known != nullptr ? " (" : "",
                  known != nullptr ? known->name : "", known != nullptr ? ")" : "");
    if (!changes.empty()) changes += ", ";
    changes += text;
  };
  // This pass finds what was removed or replaced, the next one what was added. If 3 was handed
  // over and the map now holds only 9, the text is "removed 3, added 9", with the name in brackets
  // after each known identifier.
  for (const auto& [id, function] : copy.handed) {
    const auto now = copy.map->find(id);
    if (now == copy.map->end()) {
      add("removed", id);
    } else if (now->second != function) {
      add("replaced", id);
    }
  }
  for (const auto& [id, function] : *copy.map) {
    if (copy.handed.count(id) == 0) add("added", id);
  }
  return changes;
}

}  // namespace kavro::plugininspector
