/*
 * Finds the loaded object that contains JNI_OnLoad, takes a handle to it and fills the api table
 * by name. Failing to get that far returns false with a message; a missing export does not.
 */
#include "tools/sim/host/library_api.h"

#include <dlfcn.h>

namespace kavro::simhost {

bool ResolveLibrary(LibraryApi* api, std::string* error) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&JNI_OnLoad), &info) == 0 || info.dli_fname == nullptr) {
    *error = "cannot find the library file that holds JNI_OnLoad";
    return false;
  }
  api->path = info.dli_fname;
  // Another reference to the already loaded library; never closed.
  void* handle = dlopen(api->path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    *error = "cannot reach " + api->path + ": " + dlerror();
    return false;
  }
  // Emptied first, so that resolving the same table again does not list names twice.
  api->missing.clear();
#define KAVRO_SIM_RESOLVE_FUNCTION(name)                                   \
  api->name = reinterpret_cast<decltype(api->name)>(dlsym(handle, #name)); \
  if (api->name == nullptr) api->missing.push_back(#name);
  KAVRO_SIM_LIBRARY_FUNCTIONS(KAVRO_SIM_RESOLVE_FUNCTION)
#undef KAVRO_SIM_RESOLVE_FUNCTION
  return true;
}

}  // namespace kavro::simhost
