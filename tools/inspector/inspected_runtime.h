// The runtime under inspection: where it is, whether it loaded, and its
// three entry points.
//
// It is the file libQvsRuntimeInspected.so in the folder of the inspecting
// runtime itself (found through the address of the inspector's own code,
// whatever name the library loaded it under), or the path in the
// environment variable KAVRO_INSPECTED_RUNTIME when that is set and not
// empty (on a device, the app's control class switched to recording sets
// it, in getNativeLibPath, to where the maker installs its runtime: the
// first entry point call brings no Java env to ask). It is loaded once, at
// the first entry point call, as the library loads a runtime (RTLD_LAZY),
// and never closed.
#ifndef KAVRO_INSPECTOR_INSPECTED_RUNTIME_H
#define KAVRO_INSPECTOR_INSPECTED_RUNTIME_H

#include <string>

#include "kavroxr/runtime_api.h"

namespace kavro::inspector {

inline constexpr char kInspectedRuntimeFile[] = "libQvsRuntimeInspected.so";
inline constexpr char kInspectedRuntimeVariable[] = "KAVRO_INSPECTED_RUNTIME";

inline constexpr int kEntryPointCount = 3;
inline constexpr const char* kEntryPointNames[kEntryPointCount] = {
    "getKavroXRAPIVersion", "getKavroXRRuntimeInfo", "getKavroXREnvironment2"};

struct InspectedRuntime {
  std::string path;
  bool loaded = false;
  std::string load_error;  // the loader's message when not loaded
  KavroGetApiVersionFn get_api_version = nullptr;
  KavroGetRuntimeInfoFn get_runtime_info = nullptr;
  KavroGetEnvironmentFn get_environment = nullptr;
  // For each entry point that did not resolve by its C name, the C++ names
  // the file defines for it (empty when none).
  std::string mangled_forms[kEntryPointCount];
};

// Loads the runtime at the first call; every later call returns the same.
const InspectedRuntime& Inspected();
// Whether Inspected() has run (the report does not load the runtime).
bool InspectedLoadAttempted();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_INSPECTED_RUNTIME_H
