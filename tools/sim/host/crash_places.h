// Where a crash happened, in the user's terms: the runtime and the XR
// plug-in run under the simulator's own names beside their inspectors
// (kInspectedRuntimeFile, kInspectedPluginFile), which the VM's crash file
// and the dynamic linker show; the crash report names them by the files the
// session was given (--runtime, --plugin, or the simulator's own), and a
// thread whose faulting code is the runtime's or the plug-in's is said to be
// theirs.
//
// Set before the session; read on the crash path, which allocates nothing
// and takes no lock: the texts live in fixed buffers.
#ifndef KAVRO_SIM_HOST_CRASH_PLACES_H
#define KAVRO_SIM_HOST_CRASH_PLACES_H

#include <string>

namespace kavro::simhost {

// The runtime and the plug-in the session inspects, as their files were
// given (absolute paths).
void SetInspectedLibraries(const std::string& runtime, const std::string& plugin);

// A library the crash names, by its file name in the process.
struct PlacedLibrary {
  const char* shown;  // the given path for the inspected ones; else the name itself
  const char* owner;  // "runtime", "plugin" or null
};
PlacedLibrary PlaceLibrary(const char* file_name);

// What a crash report says of the checks: a crash ends the process before
// the inspectors judge anything, so none is in it, the failed ones included.
inline constexpr char kNotJudgedAfterCrash[] =
    "the crash ended the session before its checks were judged: no other check is in this "
    "report (none passed, failed or warned); mend the crash and run the session again";

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_CRASH_PLACES_H
