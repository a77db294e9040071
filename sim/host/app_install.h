// The simulated device's files: the app's native library folder (with the
// runtime under the name the library looks for and the DSP module of the
// preload list), the preload list, the launcher package's folder with the
// native XR plug-in under the name the library looks for, and the Terrabox
// system library folder. Each is a folder of symbolic links to the built
// libraries (or the ones given with --runtime and --plugin), under
// <out>/device.
#ifndef KAVRO_SIM_HOST_APP_INSTALL_H
#define KAVRO_SIM_HOST_APP_INSTALL_H

#include <string>

#include "host/options.h"

namespace kavro::simhost {

struct AppInstall {
  std::string sim_lib_dir;       // the built simulator libraries
  std::string app_lib_dir;       // what getNativeLibPath answers
  std::string preload_list;      // what getSoList answers
  std::string launcher_lib_dir;  // the launcher package's nativeLibraryDir
  std::string system_lib_dir;    // stands in for /system/lib64 with --terrabox
  std::string runtime_target;    // the runtime library the links lead to
  std::string plugin_target;     // the XR plug-in library the links lead to
  std::string plugin_path;       // the plug-in file the library will open
  std::string runtime_path;      // the runtime file the library will open
};

bool InstallApp(const Options& options, const std::string& sim_dir, AppInstall* install,
                std::string* error);

// mkdir -p; false with a message on failure.
bool MakeDirectories(const std::string& path, std::string* error);
std::string AbsolutePath(const std::string& path);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_APP_INSTALL_H
