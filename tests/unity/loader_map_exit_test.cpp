// The loader API map while the process exits: the XR plug-in's render thread
// may still look entries up while exit() runs the exit handlers, and so may
// an exit handler that runs after the library's own. The map must still be
// whole then. Each run is a child process that fills the map as Unity's
// graphics-device event does, starts a thread that keeps looking entries up,
// and calls exit(); under AddressSanitizer a destroyed map is reported as a
// use after free, elsewhere a look-up finds a missing or wrong entry.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "kavroxr/api/unity_plugin.h"
#include "kavroxr/xr_plugin_api.h"
#include "tests/unity/unity_double.h"

namespace {

QVS::LoaderApiMap* g_map = nullptr;
void* g_open_head_tracker = nullptr;

constexpr int kMapBroken = 3;
constexpr int kSetupFailed = 4;

// Every entry of the map, as the plug-in looks them up.
void LookUpEveryEntry() {
  if (g_map->size() != 40) std::_Exit(kMapBroken);
  const auto found = g_map->find(QVS::kOpenHeadTracker);
  if (found == g_map->end() || found->second != g_open_head_tracker) std::_Exit(kMapBroken);
  for (const auto& entry : *g_map) {
    if (entry.second == nullptr) std::_Exit(kMapBroken);
  }
}

[[noreturn]] void RunChild() {
  // Registered before the library is loaded, so it runs after the library's
  // own exit handlers.
  std::atexit(&LookUpEveryEntry);
  void* library = dlopen(KAVRO_TEST_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) std::_Exit(kSetupFailed);
  const auto plugin_load =
      reinterpret_cast<decltype(&UnityPluginLoad)>(dlsym(library, "UnityPluginLoad"));
  g_map = static_cast<QVS::LoaderApiMap*>(dlsym(library, "m_map"));
  g_open_head_tracker = dlsym(library, "openHeadTracker");
  if (plugin_load == nullptr || g_map == nullptr) std::_Exit(kSetupFailed);
  unity_double::SetRenderer(kUnityGfxRendererOpenGLES30);
  plugin_load(unity_double::Registry());
  unity_double::Fire(kUnityGfxDeviceEventInitialize);
  std::atomic<int> looked_up{0};
  std::thread render_thread([&] {
    for (;;) {
      LookUpEveryEntry();
      looked_up++;
    }
  });
  render_thread.detach();
  while (looked_up.load() < 10) std::this_thread::yield();
  std::exit(EXIT_SUCCESS);
}

TEST(LoaderApiMap, OutlivesExitWhileThePluginStillLooksEntriesUp) {
  constexpr int kRuns = 20;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) RunChild();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), EXIT_SUCCESS);
  }
}

}  // namespace
