// The NDK's jni.h and OpenJDK's differ in a few declarations; these bridges
// let the same sources compile against both without casts at call sites.
#ifndef KAVRO_JNI_JNI_COMPAT_H
#define KAVRO_JNI_JNI_COMPAT_H

#include <jni.h>

namespace kavro::jni_compat {

// AttachCurrentThread takes JNIEnv** in the NDK and void** in OpenJDK.
template <typename VM>
auto AttachWith(VM* vm, JNIEnv** env, int) -> decltype(vm->AttachCurrentThread(env, nullptr)) {
  return vm->AttachCurrentThread(env, nullptr);
}
template <typename VM>
jint AttachWith(VM* vm, JNIEnv** env, long) {
  return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
}
inline jint AttachCurrentThread(JavaVM* vm, JNIEnv** env) { return AttachWith(vm, env, 0); }

// JNINativeMethod's name and signature are const char* in the NDK and char*
// in OpenJDK; the strings are never written through either.
inline JNINativeMethod NativeMethod(const char* name, const char* signature, void* function) {
  JNINativeMethod method;
  method.name = const_cast<char*>(name);
  method.signature = const_cast<char*>(signature);
  method.fnPtr = function;
  return method;
}

}  // namespace kavro::jni_compat

#endif  // KAVRO_JNI_JNI_COMPAT_H
