// The Java side of the Unity plug-in scenarios: initialisation from the
// scripts' thread and the framework fixtures' static fields.
#ifndef KAVRO_TESTS_UNITY_JVM_SUPPORT_H
#define KAVRO_TESTS_UNITY_JVM_SUPPORT_H

#include <gtest/gtest.h>
#include <jni.h>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"

namespace support {

inline constexpr const char kActivityThread[] = "android.app.ActivityThread";
inline constexpr const char kApplication[] = "android.app.Application";
inline constexpr const char kPackageManager[] = "android.content.pm.PackageManager";

// Loads the library from Java and initialises it from the scripts' thread
// (against the recording runtime when the control class can name it).
inline void LoadAndInitialize(bool control_names_runtime = true) {
  rig::LoadLibraryFromJava();
  if (control_names_runtime) rig::control::SetString("nativeLibPath", KAVRO_TEST_NATIVE_LIB_DIR);
  JNIEnv* env = rig::Env();
  jobject local = rig::NewAppObject(env, "android.content.Context");
  jobject context = env->NewGlobalRef(local);  // kept, as the app keeps it
  env->DeleteLocalRef(local);
  rig::OnScriptsThread([&](JNIEnv* scripts_env) {
    QVSUnity_initializeAndroid(context);
    EXPECT_FALSE(scripts_env->ExceptionCheck());
  });
}

inline int GetStaticInt(const char* binary_class, const char* field) {
  JNIEnv* env = rig::Env();
  jclass cls = rig::AppClass(binary_class);
  const jint value = env->GetStaticIntField(cls, env->GetStaticFieldID(cls, field, "I"));
  env->DeleteGlobalRef(cls);
  return value;
}

// True when the calling thread is attached to the VM; never attaches it.
inline bool ThreadAttached() {
  JNIEnv* env = nullptr;
  return rig::Vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK;
}

}  // namespace support

#endif  // KAVRO_TESTS_UNITY_JVM_SUPPORT_H
