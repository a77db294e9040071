// Method and field IDs, and the objects that calls answer, each checked the
// one way: an exception the lookup or the call raised is cleared
// (jni/java_exception.h) and the answer is null. A chain of JNI steps then
// tests every step alike, by its answer alone.
#ifndef KAVRO_JNI_MEMBER_LOOKUP_H
#define KAVRO_JNI_MEMBER_LOOKUP_H

#include <jni.h>

#include "jni/java_exception.h"
#include "jni/scoped_jni.h"

namespace kavro {

inline jmethodID MethodId(JNIEnv* env, jclass clazz, const char* name, const char* signature) {
  const jmethodID id = env->GetMethodID(clazz, name, signature);
  return ClearPendingException(env) ? nullptr : id;
}

inline jmethodID StaticMethodId(JNIEnv* env, jclass clazz, const char* name,
                                const char* signature) {
  const jmethodID id = env->GetStaticMethodID(clazz, name, signature);
  return ClearPendingException(env) ? nullptr : id;
}

inline jfieldID FieldId(JNIEnv* env, jclass clazz, const char* name, const char* signature) {
  const jfieldID id = env->GetFieldID(clazz, name, signature);
  return ClearPendingException(env) ? nullptr : id;
}

inline jfieldID StaticFieldId(JNIEnv* env, jclass clazz, const char* name, const char* signature) {
  const jfieldID id = env->GetStaticFieldID(clazz, name, signature);
  return ClearPendingException(env) ? nullptr : id;
}

// The object a call just answered, as a local reference of type T; null when
// the call raised an exception (which is cleared) or answered null.
template <typename T = jobject>
ScopedLocalRef<T> CheckedResult(JNIEnv* env, jobject result) {
  if (ClearPendingException(env)) {
    if (result != nullptr) env->DeleteLocalRef(result);
    result = nullptr;
  }
  return ScopedLocalRef<T>(env, static_cast<T>(result));
}

}  // namespace kavro

#endif  // KAVRO_JNI_MEMBER_LOOKUP_H
