/*
 * Makes a temporary folder on first request and deletes it when told to. The path and its maker's
 * process id are shared under one mutex, and an empty path means there is no folder. ScratchFolder
 * returns a reference to the global itself, so it reads empty after a removal.
 */
#include "tests/rig/scratch_folder.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace rig {
namespace {

std::mutex g_mutex;
std::string g_folder;  // empty until made
pid_t g_owner = 0;     // the process that made it

}  // namespace

const std::string& ScratchFolder() {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_folder.empty()) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/kavro-test-" + program_invocation_short_name + "-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "FAILED: cannot make a scratch folder %s: %s\n", pattern.c_str(),
                   std::strerror(errno));
      std::abort();
    }
    g_folder = std::filesystem::absolute(pattern).string();
    g_owner = getpid();
  }
  return g_folder;
}

void RemoveScratchFolder() {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_folder.empty() || g_owner != getpid()) return;
  std::error_code error;
  std::filesystem::remove_all(g_folder, error);
  if (error) {
    std::fprintf(stderr, "cannot remove the scratch folder %s: %s\n", g_folder.c_str(),
                 error.message().c_str());
  }
  // Cleared even when removal failed, so a second call does nothing.
  g_folder.clear();
}

}  // namespace rig
