// Finding, opening and resolving the native XR plug-in.
#ifndef KAVRO_UNITY_ANDROID_XR_PLUGIN_LOADER_H
#define KAVRO_UNITY_ANDROID_XR_PLUGIN_LOADER_H

#include <jni.h>

namespace kavro {

// Opens "libQvsNativePlugin.so" from "/system/lib64" on the Terrabox host,
// else from the launcher package's native library directory, stores the
// handle in apiHandle and resolves the four entry points on it (a failed
// open resolves them in the process's default scope). With a null env, or
// when the library directory cannot be found, it opens nothing and leaves
// the handle and the entry points as they were. Its lines go to Unity's XR
// trace. env belongs to the calling thread.
void loadNativePlugin(JNIEnv* env);

}  // namespace kavro

#endif  // KAVRO_UNITY_ANDROID_XR_PLUGIN_LOADER_H
