// How the library reaches the application's Java classes from any thread.
//
// The env recorded at initialisation belongs to the initialising thread, but
// the native XR plug-in and the runtime call in on threads of their own.
// Every Java call therefore uses the calling thread's own env (attaching the
// thread if needed), and resolves application classes through the
// application's class loader when FindClass cannot see them: on a natively
// attached thread FindClass searches only the system class loader.
#ifndef KAVRO_LOADER_JAVA_ENV_H
#define KAVRO_LOADER_JAVA_ENV_H

#include <jni.h>

#include <optional>

#include "jni/scoped_jni.h"

namespace kavro {

inline constexpr const char kControlClass[] = "com/google/cardboard/sdk/qvsagl/QvsAglCtrl";

// A static method of the control class: the class and the method are looked
// up at every call. Empty when the class or method is missing; no exception
// is left pending.
struct StaticMethod {
  ScopedLocalRef<jclass> clazz;
  jmethodID method;
};
std::optional<StaticMethod> FindControlMethod(JNIEnv* env, const char* name, const char* signature);

// Calls a static "()Z" method of the control class; false when it is missing
// or throws.
bool CallControlBoolean(const char* name);

}  // namespace kavro

#endif  // KAVRO_LOADER_JAVA_ENV_H
