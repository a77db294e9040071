// The recording native XR plug-in, built as libQvsNativePlugin.so: its four
// entry points record their calls and arguments, "LoadXrSubsystems" keeps a
// copy of the loader API map it finds, and "GetFrustumInfo" answers what the
// test chose. The tests reach the record through "RecXr_State" on the
// plug-in's handle, so nothing links against the plug-in.
#ifndef KAVRO_TESTS_UNITY_XR_PLUGIN_RECORDING_XR_PLUGIN_H
#define KAVRO_TESTS_UNITY_XR_PLUGIN_RECORDING_XR_PLUGIN_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace recxr {

struct LoadCall {
  const void* registry;
  const void* map;
  std::map<int, void*> entries;  // what the map held during the call
};

struct State {
  std::vector<std::string> calls;  // entry point names, in call order
  std::vector<LoadCall> loads;
  std::vector<std::pair<void*, void*>> frustum_args;
  std::vector<std::pair<int32_t, int32_t>> key_args;
  // The whole 32-bit answer of "GetFrustumInfo", higher bits included.
  int32_t frustum_answer = 0;
};

}  // namespace recxr

extern "C" {
typedef recxr::State* (*RecXrStateFn)(void);
}

#endif  // KAVRO_TESTS_UNITY_XR_PLUGIN_RECORDING_XR_PLUGIN_H
