#include "unity/android/xr_plugin_loader.h"

#include <optional>
#include <string>
#include <type_traits>

#include "base/dynamic_library.h"
#include "base/shared_global.h"
#include "jni/control_class.h"
#include "kavroxr/api/unity_plugin.h"
#include "unity/android/launcher_package.h"
#include "unity/android/unity_trace.h"

// Written only on the thread of Unity's graphics-device events; the
// entry points are read from any thread, hence the atomic accesses.
// Ordering: each entry point is stored with release after the dlopen that
// loaded its library (which relocated it and ran its initialisers) and read
// with acquire (unity_plugin.cpp), so a thread that finds an entry point
// finds its library ready. apiHandle is stored with release likewise; the
// library itself never reads it.
extern "C" {
KAVRO_EXPORT void* apiHandle = nullptr;
KAVRO_EXPORT KavroLoadXrSubsystemsFn loadXrSubsystems = nullptr;
KAVRO_EXPORT KavroUnLoadXrSubsystemsFn unLoadXrSubsystems = nullptr;
KAVRO_EXPORT KavroGetFrustumInfoFn getFrustumInfo = nullptr;
KAVRO_EXPORT KavroSetKeyEventToInputFn setKeyEventToInput = nullptr;
}

// The entry points are held with the types of the plug-in's prototypes,
// but for GetFrustumInfo's bool, of which only the byte is read.
static_assert(std::is_same_v<KavroLoadXrSubsystemsFn, decltype(&LoadXrSubsystems)>);
static_assert(std::is_same_v<KavroUnLoadXrSubsystemsFn, decltype(&UnLoadXrSubsystems)>);
static_assert(std::is_same_v<KavroSetKeyEventToInputFn, decltype(&SetKeyEventToInput)>);

namespace kavro {
namespace {

constexpr const char kTerraboxPluginDir[] = "/system/lib64";
constexpr const char kPluginFileName[] = "/libQvsNativePlugin.so";

template <typename Fn>
void Resolve(Fn* entry_point, void* handle, const char* name) {
  StoreShared<kRelease>(*entry_point, FindFunction<Fn>(handle, name));
}

}  // namespace

void loadNativePlugin(JNIEnv* env) {
  const unity::XrTraceLog trace(unity::CurrentRegistry());
  if (env == nullptr) {
    KAVRO_XR_TRACE(trace, "get java env failed");
    return;
  }
  // A control class without the method, or one that throws, counts as not
  // the Terrabox host.
  const bool terrabox = control::GetPersistVexas(env);
  std::string dir;
  if (terrabox) {
    dir = kTerraboxPluginDir;
  } else {
    NativeLibraryDirAnswer answer = QueryLauncherNativeLibraryDir(env);
    if (!answer.dir) {
      // Without a directory there is no plug-in to open; the entry points
      // keep what an earlier event resolved.
      KAVRO_XR_TRACE(trace, "plugin Init libpath failed : %s", answer.failed_step);
      return;
    }
    dir = std::move(*answer.dir);
    KAVRO_XR_TRACE(trace, "plugin Init libpath: %s ", dir.c_str());
  }
  KAVRO_XR_TRACE(trace, "plugin loadLibrary terrabox : %d, load path : %s", terrabox ? 1 : 0,
                 dir.c_str());

  const std::string path = dir + kPluginFileName;
  std::string error;
  // Never closed: the plug-in keeps the map and calls into this library
  // until the process ends. Opening it again only raises its count.
  void* handle = OpenLibrary(path.c_str(), &error);
  StoreShared<kRelease>(apiHandle, handle);
  if (handle == nullptr) {
    KAVRO_XR_TRACE(trace, "dlopen natvie plugin lib failed %s, path : %s", error.c_str(),
                   path.c_str());
  }
  // A null handle searches the process's default scope.
  Resolve(&loadXrSubsystems, handle, "LoadXrSubsystems");
  Resolve(&unLoadXrSubsystems, handle, "UnLoadXrSubsystems");
  Resolve(&getFrustumInfo, handle, "GetFrustumInfo");
  Resolve(&setKeyEventToInput, handle, "SetKeyEventToInput");
}

}  // namespace kavro
