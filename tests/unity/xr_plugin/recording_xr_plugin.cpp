/*
 * Exported entry points append their names and arguments to one process-wide record under a mutex,
 * and RecXr_State hands out that record's address. The C linkage keeps the names unmangled, so
 * they can be looked up by plain name.
 */
#include "tests/unity/xr_plugin/recording_xr_plugin.h"

#include <mutex>

#define RECXR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_mutex;

recxr::State& Record() {
  static auto* state = new recxr::State();  // outlives every caller
  return *state;
}

}  // namespace

// Returned without the lock, so the caller must read or change the record only while no entry
// point runs.
RECXR_EXPORT recxr::State* RecXr_State() { return &Record(); }

RECXR_EXPORT void LoadXrSubsystems(void* registry, void* loader_api_map) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Record().calls.push_back("LoadXrSubsystems");
  recxr::LoadCall call{registry, loader_api_map, {}};
  // Copied during the call, so later changes to the map don't show; a null map leaves the entries
  // empty.
  if (loader_api_map != nullptr) call.entries = *static_cast<std::map<int, void*>*>(loader_api_map);
  Record().loads.push_back(std::move(call));
}

RECXR_EXPORT void UnLoadXrSubsystems() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Record().calls.push_back("UnLoadXrSubsystems");
}

// Declared wider than the bool the library reads, so that the answer's
// higher bits are visible to it.
RECXR_EXPORT int32_t GetFrustumInfo(void* a, void* b) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Record().calls.push_back("GetFrustumInfo");
  Record().frustum_args.emplace_back(a, b);
  return Record().frustum_answer;
}

RECXR_EXPORT void SetKeyEventToInput(int32_t a, int32_t b) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Record().calls.push_back("SetKeyEventToInput");
  Record().key_args.emplace_back(a, b);
}
