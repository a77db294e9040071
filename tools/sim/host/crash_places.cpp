/*
 * Keeps the paths of the two inspected libraries in static buffers and maps the inspectors' fixed
 * file names back to them, so that a lookup during a crash only compares names and returns
 * pointers.
 */
#include "tools/sim/host/crash_places.h"

#include <limits.h>

#include <cstring>

#include "tools/sim/host/app_install.h"

namespace kavro::simhost {
namespace {

char g_runtime[PATH_MAX] = {};
char g_plugin[PATH_MAX] = {};

// A path longer than PATH_MAX - 1 bytes is cut there to leave room for the terminator.
void Keep(const std::string& path, char* out) {
  const size_t n = path.size() < PATH_MAX - 1 ? path.size() : PATH_MAX - 1;
  std::memcpy(out, path.data(), n);
  out[n] = '\0';
}

}  // namespace

void SetInspectedLibraries(const std::string& runtime, const std::string& plugin) {
  Keep(runtime, g_runtime);
  Keep(plugin, g_plugin);
}

// The result holds pointers, not copies: a name that matches neither library comes back as the
// argument itself, so file_name must outlive the result.
PlacedLibrary PlaceLibrary(const char* file_name) {
  if (file_name == nullptr) return {"", nullptr};
  if (std::strcmp(file_name, kInspectedRuntimeFile) == 0)
    return {g_runtime[0] != '\0' ? g_runtime : file_name, "runtime"};
  if (std::strcmp(file_name, kInspectedPluginFile) == 0)
    return {g_plugin[0] != '\0' ? g_plugin : file_name, "plugin"};
  return {file_name, nullptr};
}

}  // namespace kavro::simhost
