// The simulated device's files: the app's native library folder, the
// preload list, the launcher package's folder and the Terrabox system
// library folder, under <out>/device, each a folder of symbolic links to the
// built libraries (or the ones given with --runtime and --plugin).
//
// Every session runs through the inspectors: where the library looks for the
// runtime ("libQvsRuntime.so" in the app's folder, "libvexa-runtime.so" in
// the system folder) lies the inspecting runtime, with the runtime beside it
// as "libQvsRuntimeInspected.so"; where it looks for the XR plug-in
// ("libQvsNativePlugin.so") lies the inspecting plug-in, with the plug-in
// beside it as "libQvsNativePluginInspected.so". The other libraries of a
// given runtime's or plug-in's folder go beside it, as in an app.
//
// The preload list: the one given with --preload; else, with --runtime, the
// other libraries of the runtime's folder in name order; else, with
// --replay, none; else the simulated runtime's DSP module.
//
// With --replay the runtime under inspection is the replay runtime (built
// beside the simulator's libraries as kReplayRuntimeFile), which answers
// from the capture: the inspector judges the recorded answers as it judges
// a runtime's.
#ifndef KAVRO_SIM_HOST_APP_INSTALL_H
#define KAVRO_SIM_HOST_APP_INSTALL_H

#include <string>
#include <vector>

#include "tools/sim/host/options.h"

namespace kavro::simhost {

// The names of the inspected libraries beside their inspectors.
inline constexpr char kInspectedRuntimeFile[] = "libQvsRuntimeInspected.so";
inline constexpr char kInspectedPluginFile[] = "libQvsNativePluginInspected.so";
// The replay runtime among the simulator's libraries.
inline constexpr char kReplayRuntimeFile[] = "libKavroReplayRuntime.so";

struct AppInstall {
  std::string sim_lib_dir;                 // the built simulator libraries
  std::string app_lib_dir;                 // what getNativeLibPath answers
  std::string preload_list;                // what getSoList answers
  std::vector<std::string> preload_names;  // what it names (read back from a given list)
  std::string launcher_lib_dir;            // the launcher package's nativeLibraryDir
  std::string system_lib_dir;              // stands in for /system/lib64 with --terrabox
  std::string runtime_target;              // the runtime library under inspection
  std::string plugin_target;               // the XR plug-in library under inspection
  std::string runtime_path;                // the runtime file the library will open: the inspector
  std::string plugin_path;                 // the plug-in file the library will open: the inspector
  std::string inspected_plugin_path;       // the plug-in beside its inspector, as it is opened
};

bool InstallApp(const Options& options, const std::string& sim_dir, AppInstall* install,
                std::string* error);

// mkdir -p; false with a message on failure (a part of the path that is a
// file is named so).
bool MakeDirectories(const std::string& path, std::string* error);
std::string AbsolutePath(const std::string& path);
// A file that may not exist yet: its folder's absolute path and its name.
std::string AbsoluteFilePath(const std::string& path);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_APP_INSTALL_H
