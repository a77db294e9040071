#include "base/dynamic_library.h"

#include <dlfcn.h>

namespace kavro {

void* OpenLibrary(const char* path, std::string* error) {
  void* handle = dlopen(path, RTLD_LAZY);
  if (handle == nullptr && error != nullptr) {
    const char* message = dlerror();
    *error = message != nullptr ? message : "unknown error";
  }
  return handle;
}

void* FindSymbol(void* handle, const char* name) {
  // RTLD_DEFAULT is the null handle on both bionic (LP64) and glibc.
  return dlsym(handle, name);
}

}  // namespace kavro
