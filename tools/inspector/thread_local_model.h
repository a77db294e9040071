// The model of the inspector's thread-local variables. The initial-exec
// model makes each access a plain load or store relative to the thread
// pointer: a fatal-signal handler reads it without the dynamic linker, and
// no thread's first access allocates (the dynamic linker may allocate a
// dlopen'ed library's thread-local block then). Bionic refuses that model in
// a dlopen'ed library, so on Android the default model stands.
#ifndef KAVRO_INSPECTOR_THREAD_LOCAL_MODEL_H
#define KAVRO_INSPECTOR_THREAD_LOCAL_MODEL_H

#if defined(__ANDROID__)
#define KAVRO_INSPECTOR_INITIAL_EXEC_TLS
#else
#define KAVRO_INSPECTOR_INITIAL_EXEC_TLS __attribute__((tls_model("initial-exec")))
#endif

#endif  // KAVRO_INSPECTOR_THREAD_LOCAL_MODEL_H
