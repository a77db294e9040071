/*
 * Locates, opens and resolves the runtime under inspection, once per process. The first
 * Inspected() call runs Load(), which picks the path, opens the file and looks up the entry
 * points; a failed load is kept as the result and not retried. A separate flag tells readers
 * whether this has happened without setting it off.
 */
#include "tools/inspector/inspected_runtime.h"

#include <android/log.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

#include "tools/foundation/elf_symbols.h"
#include "tools/foundation/library_folder.h"

namespace kavro::inspector {
namespace {

constexpr char kLogTag[] = "kavro_inspector";

std::atomic<bool> g_attempted{false};

std::string RuntimePath() {
  const char* named = std::getenv(kInspectedRuntimeVariable);
  if (named != nullptr && named[0] != '\0') return named;
  // The file name is appended directly, so the folder has to end with its separator.
  return tools::FolderOfLibraryAt(reinterpret_cast<const void*>(&RuntimePath)) +
         kInspectedRuntimeFile;
}

template <typename Fn>
Fn Resolve(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

InspectedRuntime* Load() {
  auto* runtime = new InspectedRuntime();  // kept for the process's lifetime
  runtime->path = RuntimePath();
  // Drops any older loader error, so the message read after a failed dlopen belongs to that call.
  dlerror();
  void* handle = dlopen(runtime->path.c_str(), RTLD_LAZY);
  if (handle == nullptr) {
    const char* error = dlerror();
    runtime->load_error = error != nullptr ? error : "dlopen failed";
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "cannot load the inspected runtime %s: %s",
                        runtime->path.c_str(), runtime->load_error.c_str());
    return runtime;
  }
  runtime->loaded = true;
  runtime->get_api_version = Resolve<KavroGetApiVersionFn>(handle, kEntryPointNames[0]);
  runtime->get_runtime_info = Resolve<KavroGetRuntimeInfoFn>(handle, kEntryPointNames[1]);
  runtime->get_environment = Resolve<KavroGetEnvironmentFn>(handle, kEntryPointNames[2]);
  // Same order as kEntryPointNames. A name that did not resolve leaves its pointer null while
  // loaded stays true, so callers must test each pointer.
  const bool resolved[kEntryPointCount] = {runtime->get_api_version != nullptr,
                                           runtime->get_runtime_info != nullptr,
                                           runtime->get_environment != nullptr};
  tools::FindMangledEntryPoints(runtime->path, kEntryPointNames, resolved, kEntryPointCount,
                                runtime->mangled_forms);
  __android_log_print(ANDROID_LOG_INFO, kLogTag, "inspecting %s", runtime->path.c_str());
  return runtime;
}

}  // namespace

const InspectedRuntime& Inspected() {
  // Initialisation of a function-local static makes concurrent first callers wait for the one
  // load.
  static const InspectedRuntime* runtime = [] {
    InspectedRuntime* loaded = Load();
    g_attempted.store(true, std::memory_order_release);
    return loaded;
  }();
  return *runtime;
}

bool InspectedLoadAttempted() { return g_attempted.load(std::memory_order_acquire); }

}  // namespace kavro::inspector
