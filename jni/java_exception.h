// The library's one handling of a Java exception that its own JNI calls
// leave pending: the exception is cleared (never described), and the call
// counts as one that gave no answer. No exception is left pending when the
// library returns to its caller. (The exported
// cardboard::jni::CheckExceptionInJava describes and clears, for other
// native code of the application.)
#ifndef KAVRO_JNI_JAVA_EXCEPTION_H
#define KAVRO_JNI_JAVA_EXCEPTION_H

#include <jni.h>

namespace kavro {

// Clears a pending Java exception; true when there was one.
inline bool ClearPendingException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

}  // namespace kavro

#endif  // KAVRO_JNI_JAVA_EXCEPTION_H
