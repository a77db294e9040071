// Every dlopen, dlsym and dlerror of the library goes through here. Libraries
// the library opens are never closed: the runtime and the XR plug-in keep
// pointers into each other and into this library for the life of the process.
#ifndef KAVRO_BASE_DYNAMIC_LIBRARY_H
#define KAVRO_BASE_DYNAMIC_LIBRARY_H

#include <string>

namespace kavro {

// dlopen with RTLD_LAZY. On failure returns null and puts the loader's
// message into *error when error is not null.
void* OpenLibrary(const char* path, std::string* error);

// dlsym; a null handle searches the process's default scope.
void* FindSymbol(void* handle, const char* name);

// A symbol as a function pointer of type Fn, or null.
template <typename Fn>
Fn FindFunction(void* handle, const char* name) {
  return reinterpret_cast<Fn>(FindSymbol(handle, name));
}

}  // namespace kavro

#endif  // KAVRO_BASE_DYNAMIC_LIBRARY_H
