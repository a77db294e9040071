// Per-thread JNI environments for threads the library attaches itself.
#ifndef KAVRO_JNI_THREAD_ENV_H
#define KAVRO_JNI_THREAD_ENV_H

#include <jni.h>

namespace kavro {

// The calling thread's env from vm. A thread that is not attached yet is
// attached, and detached again when it ends: ART aborts the process when an
// attached native thread exits undetached. Null when vm is null or attaching
// fails.
JNIEnv* AttachedThreadEnv(JavaVM* vm);

}  // namespace kavro

#endif  // KAVRO_JNI_THREAD_ENV_H
