// The loader API map as the inspected plug-in gets it: a copy of the
// library's map in which each of the 40 entries is a function of the
// entry's type that counts the call, marks it, and calls the library's
// function with the very arguments, returning its answer. Identifiers the
// inspector does not know are copied as they are.
#ifndef KAVRO_SIM_PLUGIN_INSPECTOR_MAP_COUNTERS_H
#define KAVRO_SIM_PLUGIN_INSPECTOR_MAP_COUNTERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace kavro::plugininspector {

// The copy (a QVS::LoaderApiMap) for the map the library handed over
// (another), filled as the library fills its own: an identifier already in
// the copy keeps its entry. The copy lives for the process; a plug-in may
// keep it and read it from any thread.
void* CountingCopyOf(const void* library_map);

struct MapEntryCalls {
  int id;
  const char* name;
  uint64_t calls;
};
// The 40 entries in the map's order, with the plug-in's calls of each.
std::vector<MapEntryCalls> MapCalls();

// What the plug-in changed in the copy it was handed, in words; empty when
// nothing (or no copy was made). Read when the plug-in no longer runs.
std::string MapChanges();
bool MapHandedOver();

// The library's own function of a map entry (not the counting one), for
// the inspector's own calls, which are not the plug-in's; null before the
// library handed its map over, or when it holds none under id.
void* LibraryEntry(int id);

}  // namespace kavro::plugininspector

#endif  // KAVRO_SIM_PLUGIN_INSPECTOR_MAP_COUNTERS_H
