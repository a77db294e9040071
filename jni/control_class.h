// The application's Java control class, "com/google/cardboard/sdk/qvsagl/
// QvsAglCtrl": its name and every call the library makes into it, so that
// each question is asked in one place.
//
// Every call takes the calling thread's env, looks the class up
// (FindAppClass) and its static member by name and signature afresh:
// nothing is cached, since the application may change its answers at any
// time. None leaves a Java exception pending: a missing env, class or member,
// or a method that throws, gives the answer each function documents. No
// call logs; the exported functions that use them write their own lines.
#ifndef KAVRO_JNI_CONTROL_CLASS_H
#define KAVRO_JNI_CONTROL_CLASS_H

#include <jni.h>

#include <optional>

#include "jni/scoped_jni.h"

namespace kavro::control {

inline constexpr const char kClassName[] = "com/google/cardboard/sdk/qvsagl/QvsAglCtrl";

// "printSdkVersion" (Landroid/content/Context;)V with the context.
void PrintSdkVersion(JNIEnv* env, jobject context);

// "getPersistVexas" ()Z: true on the Terrabox host device; false when it is
// missing or throws.
bool GetPersistVexas(JNIEnv* env);

// "isScreenOffPause" ()Z: true while the application is paused with the
// screen off; false when it is missing or throws.
bool IsScreenOffPause(JNIEnv* env);

// "GetSDKType" ()Ljava/lang/String;: empty when the method is missing;
// otherwise its answer, null when it answered null or threw.
std::optional<ScopedLocalRef<jstring>> GetSDKType(JNIEnv* env);

// "getNativeLibPath" and "getSoList" ()Ljava/lang/String;: the native
// library directory and the path of the preload list; null when the method
// is missing, throws or answers null.
ScopedLocalRef<jstring> GetNativeLibPath(JNIEnv* env);
ScopedLocalRef<jstring> GetSoList(JNIEnv* env);

// "setPropertiesValue" (Ljava/lang/String;Ljava/lang/String;)V. Nothing is
// sent when the method is missing or a text cannot become a Java string
// (jni/modified_utf8.h).
void SetPropertiesValue(JNIEnv* env, const char* key, const char* value);

// "getPropertiesValue" (Ljava/lang/String;)Ljava/lang/String;: the value, or
// null when the method is missing, the key cannot become a Java string, or
// the method answers null or throws. The key's Java string is deleted right
// after the call.
ScopedLocalRef<jstring> GetPropertiesValue(JNIEnv* env, const char* key);

// The static field "QVS_LAUNCHER_PKGNAME" Ljava/lang/String;: the launcher
// package's name, or null with the step that failed (the class's name, or
// the field's for a missing field or a null value).
struct LauncherPackage {
  ScopedLocalRef<jstring> name;
  const char* failed_step;
};
LauncherPackage LauncherPackageName(JNIEnv* env);

}  // namespace kavro::control

#endif  // KAVRO_JNI_CONTROL_CLASS_H
