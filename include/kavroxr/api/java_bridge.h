// Entry from the Java side: the captured VM, initialisation, the Java
// environment record and the two boolean queries of the control class, plus
// the small JNI utilities of namespace cardboard.
#ifndef KAVROXR_API_JAVA_BRIDGE_H
#define KAVROXR_API_JAVA_BRIDGE_H

#include <jni.h>
#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/export.h"
#include "kavroxr/runtime_api.h"

KAVRO_EXTERN_C_BEGIN

/* Set by JNI_OnLoad, never cleared. */
KAVRO_EXPORT extern JavaVM* javaVm;
/* The record of the latest initialisation; earlier records stay allocated. */
KAVRO_EXPORT extern JavaEnvInfo* javaEnv;
/* Set by cardboard::util::SetIsInitialized, never cleared. */
KAVRO_EXPORT extern bool sdkInitialized;
/* Global reference to java/lang/RuntimeException, once
 * cardboard::jni::initializeAndroid has run. */
KAVRO_EXPORT extern jclass runtimeExceptionClass;

KAVRO_EXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved);
KAVRO_EXPORT JavaVM* getJavaVm(void);
/* The calling thread's env, never attaching: null for an unattached thread,
 * untouched when no VM was captured. */
KAVRO_EXPORT void GetJniJavaEnv(JNIEnv** out_env);

/* Initialisation entry of the managed scripts, with the application context. */
KAVRO_EXPORT void QVSUnity_initializeAndroid(jobject context);
KAVRO_EXPORT void Qvs_initializeAndroid(JavaVM* vm, jobject context);

/* Fields of the current JavaEnvInfo record, null while there is none. */
KAVRO_EXPORT JavaVM* getJavaVM(void);
KAVRO_EXPORT jobject getJObject(void);
/* The calling thread's own env, for use on that thread only: on the thread
 * that initialised the library the env recorded in javaEnv; any other thread
 * is attached to the recorded VM if it is not attached yet, and then detached
 * again when it ends. Null before initialisation, and when the thread cannot
 * be attached. */
KAVRO_EXPORT JNIEnv* getJNIEnv(void);

/* Questions to the Java control class; false before initialisation or when
 * the class or method cannot be found. */
KAVRO_EXPORT bool isZQTerrabox(void);
KAVRO_EXPORT bool isScreenOffPause(void);

KAVRO_EXTERN_C_END

#ifdef __cplusplus
namespace cardboard {

KAVRO_EXPORT bool IsArgNull(const void* arg, const char* name, const char* file, int32_t line);

namespace jni {
KAVRO_EXPORT void initializeAndroid(JavaVM* vm, jobject context);
KAVRO_EXPORT void LoadJNIEnv(JavaVM* vm, JNIEnv** out_env);
KAVRO_EXPORT jclass LoadJClass(JNIEnv* env, const char* class_name);
KAVRO_EXPORT bool CheckExceptionInJava(JNIEnv* env);
KAVRO_EXPORT void ThrowJavaRuntimeException(JNIEnv* env, const char* message);
}  // namespace jni

namespace util {
KAVRO_EXPORT void SetIsInitialized();
KAVRO_EXPORT bool IsInitialized(const char* file, int32_t line);
}  // namespace util

}  // namespace cardboard
#endif

#endif  // KAVROXR_API_JAVA_BRIDGE_H
