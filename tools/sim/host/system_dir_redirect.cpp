// The host defines dlopen itself and exports it (and only it) from the
// executable, so that the library's calls of dlopen reach this function
// first; it hands every call on to the C library's dlopen, rewriting only the
// Terrabox system folder when a --terrabox session asked for it.
#include "tools/sim/host/system_dir_redirect.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace kavro::simhost {
namespace {

constexpr char kSystemLibraryDir[] = "/system/lib64/";

std::atomic<bool> g_enabled{false};
std::atomic<int> g_redirected{0};
std::string& Folder() {
  static auto* folder = new std::string();
  return *folder;
}

using DlopenFn = void* (*)(const char*, int);

DlopenFn RealDlopen() {
  static const DlopenFn real = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
  return real;
}

}  // namespace

void RedirectSystemLibraryDir(const std::string& folder) {
  Folder() = folder;
  g_enabled.store(true);
}

int RedirectedOpens() { return g_redirected.load(); }

}  // namespace kavro::simhost

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  using namespace kavro::simhost;
  const DlopenFn real = RealDlopen();
  if (real == nullptr) return nullptr;
  const size_t prefix = sizeof(kSystemLibraryDir) - 1;
  if (g_enabled.load() && file != nullptr && std::strncmp(file, kSystemLibraryDir, prefix) == 0) {
    const std::string mapped = Folder() + "/" + (file + prefix);
    g_redirected.fetch_add(1);
    return real(mapped.c_str(), mode);
  }
  return real(file, mode);
}
