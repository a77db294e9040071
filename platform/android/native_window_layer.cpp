// A window here is only a reference count: nothing on the desktop draws into
// it. Each ANativeWindow_fromSurface hands out a new window with one
// reference; the counters let tests check that every window was released.
#include <android/native_window_jni.h>

#include <atomic>

struct ANativeWindow {
  std::atomic<int> references{1};
};

namespace {
std::atomic<int64_t> g_acquired{0};
std::atomic<int64_t> g_released{0};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) ANativeWindow* ANativeWindow_fromSurface(JNIEnv* env,
                                                                                jobject surface) {
  if (env == nullptr || surface == nullptr) return nullptr;
  g_acquired.fetch_add(1);
  return new ANativeWindow();
}

__attribute__((visibility("default"))) void ANativeWindow_release(ANativeWindow* window) {
  if (window == nullptr) return;
  g_released.fetch_add(1);
  if (window->references.fetch_sub(1) == 1) delete window;
}

__attribute__((visibility("default"))) int64_t KavroLayer_windowsAcquired(void) {
  return g_acquired.load();
}

__attribute__((visibility("default"))) int64_t KavroLayer_windowsReleased(void) {
  return g_released.load();
}

}  // extern "C"
