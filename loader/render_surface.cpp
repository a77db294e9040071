// The timewarp activity's surface, turned into a native window for the
// native XR plug-in, and the viewport size. Surface creation and destruction
// also make the output string buffers reachable and unreachable.
#include "kavroxr/api/render_surface.h"

#include <android/native_window_jni.h>
#include <jni.h>

#include "base/log.h"
#include "base/shared_global.h"
#include "loader/output_buffers.h"

// Ordering: nativeWindow is published with release (as part of an exchange)
// once ANativeWindow_fromSurface has made the window, and read with
// acquire, so a thread that finds the window finds it made; the exchange's
// acquire half lets the replacing thread release the window another thread
// stored. The viewport's width and height are values alone (relaxed): a
// reader during setScreenParams may see the new width with the old height.
extern "C" {
KAVRO_EXPORT ANativeWindow* nativeWindow = nullptr;
KAVRO_EXPORT int32_t viewportWidth = 0;
KAVRO_EXPORT int32_t viewportHeight = 0;
}

namespace {

// Installs window as the current one and drops the library's reference to
// the one it replaces, so that a creation without a destruction between
// leaks nothing.
void ReplaceWindow(ANativeWindow* window) {
  ANativeWindow* previous = kavro::ExchangeShared<kavro::kAcqRel>(nativeWindow, window);
  if (previous != nullptr) ANativeWindow_release(previous);
}

}  // namespace

extern "C" {

void Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(JNIEnv* env,
                                                                          jobject /*activity*/,
                                                                          jobject surface) {
  KAVRO_LOGI("nativeCreateSurface");
  ANativeWindow* window = ANativeWindow_fromSurface(env, surface);
  ReplaceWindow(window);
  KAVRO_LOGI("nativeWindow-%p,surface-%p", static_cast<void*>(window), static_cast<void*>(surface));
  // The same buffers every time: callers may still hold pointers into them.
  if (!kavro::buffers::InstallOutputBuffers()) {
    KAVRO_LOGE("new [] objects failed");
    return;
  }
  KAVRO_LOGI("new [] objects");
}

void Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeDestroySurface(JNIEnv* /*env*/,
                                                                           jobject /*activity*/,
                                                                           jobject surface) {
  KAVRO_LOGI("nativeDestroySurface");
  ReplaceWindow(nullptr);
  KAVRO_LOGI("nativeWindow-%p,surface-%p",
             static_cast<void*>(kavro::LoadShared<kavro::kAcquire>(nativeWindow)),
             static_cast<void*>(surface));
  // Unreachable from now on, but not freed: the native XR plug-in may be
  // reading a text on a thread of its own.
  kavro::buffers::UninstallOutputBuffers();
  KAVRO_LOGI("delete [] objects");
}

ANativeWindow* getANativeWindow(void) {
  KAVRO_LOGI("getANativeWindow");
  return kavro::LoadShared<kavro::kAcquire>(nativeWindow);
}

void setScreenParams(int32_t width, int32_t height) {
  KAVRO_LOGI("setScreenParams-%d-%d", width, height);
  kavro::StoreShared<kavro::kRelaxed>(viewportWidth, width);
  kavro::StoreShared<kavro::kRelaxed>(viewportHeight, height);
}

void getScreenParams(int32_t* out_width, int32_t* out_height) {
  const int32_t width = kavro::LoadShared<kavro::kRelaxed>(viewportWidth);
  const int32_t height = kavro::LoadShared<kavro::kRelaxed>(viewportHeight);
  KAVRO_LOGI("getScreenParams-%d-%d", width, height);
  *out_width = width;
  *out_height = height;
}

}  // extern "C"
