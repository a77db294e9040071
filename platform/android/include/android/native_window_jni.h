// Desktop stand-in for the two Android window functions the library uses.
// On Android these come from the NDK's <android/native_window_jni.h> and
// libandroid; here they come from libkavro_android_layer.so, which also counts
// windows so that tests can show that none leaks.
#ifndef KAVRO_PLATFORM_ANDROID_NATIVE_WINDOW_JNI_H
#define KAVRO_PLATFORM_ANDROID_NATIVE_WINDOW_JNI_H

#include <jni.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ANativeWindow ANativeWindow;

// A window for a Java Surface, holding one reference; null for a null surface.
ANativeWindow* ANativeWindow_fromSurface(JNIEnv* env, jobject surface);
// Drops one reference; the window goes away with its last one.
void ANativeWindow_release(ANativeWindow* window);

// Layer-only counters for tests: references handed out and dropped so far.
int64_t KavroLayer_windowsAcquired(void);
int64_t KavroLayer_windowsReleased(void);

#ifdef __cplusplus
}
#endif

#endif  // KAVRO_PLATFORM_ANDROID_NATIVE_WINDOW_JNI_H
