// Steps shared by the JVM scenarios of the tracking and device areas: the
// library loaded from Java and initialised from the scripts' thread, and the
// timewarp activity's surface calls made from Java.
#ifndef KAVRO_TESTS_DEVICE_MANAGED_SCRIPTS_SUPPORT_H
#define KAVRO_TESTS_DEVICE_MANAGED_SCRIPTS_SUPPORT_H

#include <gtest/gtest.h>
#include <jni.h>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"

namespace support {

inline constexpr char kActivityClass[] = "com.kavro.qvsunityplugin.atw.QVSATWActivity";

// Loads the library from Java and initialises it as the managed scripts do.
// The control class names no native library directory, so no runtime is
// loaded: the runtime API table is left with every slot empty, and a test
// installs the recording runtime's table itself. A bare control class (one
// without any member) names no directory either.
enum class ControlClass { kFull, kBare };
inline void InitializeWithoutRuntime(ControlClass control = ControlClass::kFull) {
  rig::LoadLibraryFromJava();
  if (control == ControlClass::kFull) {
    rig::control::SetBool("persistVexas", false);
    rig::control::SetString("nativeLibPath", nullptr);
  }
  JNIEnv* env = rig::Env();
  jobject local = rig::NewAppObject(env, "android.content.Context");
  jobject context = env->NewGlobalRef(local);  // kept for the process, as the app keeps it
  env->DeleteLocalRef(local);
  rig::OnScriptsThread([&](JNIEnv* scripts_env) {
    QVSUnity_initializeAndroid(context);
    EXPECT_FALSE(scripts_env->ExceptionCheck());
  });
  ASSERT_NE(javaEnv, nullptr);
}

// The activity and its surfaces, as global references kept for the process.
inline jobject NewGlobalAppObject(const char* binary_name) {
  JNIEnv* env = rig::Env();
  jobject local = rig::NewAppObject(env, binary_name);
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  return global;
}

// Calls the activity's static helper, which calls the native method from
// Java. surface may be null.
inline void CallActivity(const char* helper, jobject activity, jobject surface) {
  JNIEnv* env = rig::Env();
  env->PushLocalFrame(8);
  jclass cls = rig::AppClass(kActivityClass);
  jmethodID method = env->GetStaticMethodID(
      cls, helper, "(Lcom/kavro/qvsunityplugin/atw/QVSATWActivity;Landroid/view/Surface;)V");
  ASSERT_NE(method, nullptr) << helper;
  env->CallStaticVoidMethod(cls, method, activity, surface);
  EXPECT_FALSE(env->ExceptionCheck()) << helper;
  env->ExceptionClear();
  env->DeleteGlobalRef(cls);
  env->PopLocalFrame(nullptr);
}

inline void SurfaceCreated(jobject activity, jobject surface) {
  CallActivity("surfaceCreated", activity, surface);
}
inline void SurfaceDestroyed(jobject activity, jobject surface) {
  CallActivity("surfaceDestroyed", activity, surface);
}

}  // namespace support

#endif  // KAVRO_TESTS_DEVICE_MANAGED_SCRIPTS_SUPPORT_H
