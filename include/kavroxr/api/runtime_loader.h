// The runtime loader: finds, prepares and loads the XR runtime and has it
// fill the runtime API table.
#ifndef KAVROXR_API_RUNTIME_LOADER_H
#define KAVROXR_API_RUNTIME_LOADER_H

#include <jni.h>
#include <stdbool.h>

#include "kavroxr/export.h"
#include "kavroxr/runtime_api.h"

KAVRO_EXTERN_C_BEGIN

/* The runtime API table of the latest initialisation; null before it. Tables
 * are never freed, so a call under way through an earlier one stays valid. */
KAVRO_EXPORT extern RuntimeApi* runtimeApi;
/* Answer of isZQTerrabox at the last runtime search. */
KAVRO_EXPORT extern bool isTerrabox;
/* Result of the last dlopen of the runtime (null when it failed). */
KAVRO_EXPORT extern void* handleRuntimeApi;
KAVRO_EXPORT extern KavroGetApiVersionFn getApiVersion;
KAVRO_EXPORT extern KavroGetRuntimeInfoFn getRuntimeInfo;
KAVRO_EXPORT extern KavroGetEnvironmentFn getRuntimeApi;
/* The runtime's description of the latest initialisation. */
KAVRO_EXPORT extern RuntimeInfo* runtimeInfo;

KAVRO_EXPORT void initRuntimeApi(JavaVM* vm, JNIEnv* env, jobject context);
KAVRO_EXPORT void addRuntimeApi(void);

KAVRO_EXTERN_C_END

#endif  // KAVROXR_API_RUNTIME_LOADER_H
