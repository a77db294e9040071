// Classes of the application by name, from any thread.
//
// FindClass on a natively attached thread searches only the system class
// loader, which does not see the application's classes; the application's
// own class loader, taken from the context at initialisation, does.
#ifndef KAVRO_JNI_CLASS_LOOKUP_H
#define KAVRO_JNI_CLASS_LOOKUP_H

#include <jni.h>

#include "jni/scoped_jni.h"

namespace kavro {

// Takes the application's class loader from the context, as a global
// reference kept for the life of the process (like the context itself).
void RememberAppClassLoader(JNIEnv* env, jobject context);

// A class of the application by its JNI name ("a/b/C"): FindClass, else the
// remembered class loader; null when neither finds it. Never leaves an
// exception pending.
ScopedLocalRef<jclass> FindAppClass(JNIEnv* env, const char* jni_name);

}  // namespace kavro

#endif  // KAVRO_JNI_CLASS_LOOKUP_H
