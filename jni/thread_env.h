// The calling thread's JNI environment: the library's one way to get it.
//
// An env is valid only on its own thread. The env recorded at
// initialisation belongs to the initialising thread, but the native XR
// plug-in and the runtime call in on threads of their own, so every Java
// call of the library uses the calling thread's own env.
#ifndef KAVRO_JNI_THREAD_ENV_H
#define KAVRO_JNI_THREAD_ENV_H

#include <jni.h>

namespace kavro {

// The calling thread's env from vm when the thread is attached to it; null
// when it is not (it is not attached here) or when vm is null.
JNIEnv* EnvIfAttached(JavaVM* vm);

// The calling thread's env from vm. A thread that is not attached yet is
// attached, and detached again when it ends: ART aborts the process when an
// attached native thread exits undetached. Null when vm is null or attaching
// fails.
JNIEnv* AttachedThreadEnv(JavaVM* vm);

// The env for a Java call on the calling thread, from the VM of the current
// javaEnv record (attaching the thread if needed); null before
// initialisation. On the initialising thread this is the env recorded in
// javaEnv.
JNIEnv* JavaEnvForThisThread();

}  // namespace kavro

#endif  // KAVRO_JNI_THREAD_ENV_H
