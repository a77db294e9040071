/*
 * Calls static methods of the Java class kClassName and reads one of its static fields. The class
 * is looked up through FindAppClass on each call, so this also works on natively attached threads
 * and no class reference is kept between calls. FindStaticMethod does the lookup for the methods,
 * and CallBoolean and CallString add the call for those without arguments. Failures, Java
 * exceptions included, come back as false, an empty value or a call not made. Returned strings are
 * local references, bound to the thread of the env passed in.
 */
#include "jni/control_class.h"

#include "jni/class_lookup.h"
#include "jni/java_exception.h"
#include "jni/member_lookup.h"
#include "jni/modified_utf8.h"

namespace kavro::control {
namespace {

// A static method of the control class; empty when the env, the class or
// the method is missing.
struct StaticMethod {
  // Kept with the method ID, because the ID is valid only as long as its class stays loaded.
  ScopedLocalRef<jclass> clazz;
  jmethodID method;
};

std::optional<StaticMethod> FindStaticMethod(JNIEnv* env, const char* name, const char* signature) {
  if (env == nullptr) return std::nullopt;
  ScopedLocalRef<jclass> clazz = FindAppClass(env, kClassName);
  if (!clazz) return std::nullopt;
  const jmethodID method = StaticMethodId(env, clazz.get(), name, signature);
  if (method == nullptr) return std::nullopt;
  return StaticMethod{std::move(clazz), method};
}

// False also stands for a failed lookup or a thrown exception, so a caller cannot tell these from
// a Java false.
bool CallBoolean(JNIEnv* env, const char* name) {
  std::optional<StaticMethod> m = FindStaticMethod(env, name, "()Z");
  if (!m) return false;
  const jboolean answer = env->CallStaticBooleanMethod(m->clazz.get(), m->method);
  // After an exception the returned value means nothing, so this test comes before the answer is
  // used.
  if (ClearPendingException(env)) return false;
  return answer != JNI_FALSE;
}

// Two kinds of absence: nullopt when the method could not be found, an empty reference when it was
// called but gave no string.
std::optional<ScopedLocalRef<jstring>> CallString(JNIEnv* env, const char* name) {
  std::optional<StaticMethod> m = FindStaticMethod(env, name, "()Ljava/lang/String;");
  if (!m) return std::nullopt;
  return CheckedResult<jstring>(env, env->CallStaticObjectMethod(m->clazz.get(), m->method));
}

// Folds both absences into a null reference; GetSDKType uses CallString directly and so keeps them
// apart.
ScopedLocalRef<jstring> CallStringOrNull(JNIEnv* env, const char* name) {
  std::optional<ScopedLocalRef<jstring>> answer = CallString(env, name);
  if (!answer) return ScopedLocalRef<jstring>(env, nullptr);
  return std::move(*answer);
}

}  // namespace

void PrintSdkVersion(JNIEnv* env, jobject context) {
  std::optional<StaticMethod> m =
      FindStaticMethod(env, "printSdkVersion", "(Landroid/content/Context;)V");
  if (!m) return;
  env->CallStaticVoidMethod(m->clazz.get(), m->method, context);
  ClearPendingException(env);
}

bool GetPersistVexas(JNIEnv* env) { return CallBoolean(env, "getPersistVexas"); }

bool IsScreenOffPause(JNIEnv* env) { return CallBoolean(env, "isScreenOffPause"); }

std::optional<ScopedLocalRef<jstring>> GetSDKType(JNIEnv* env) {
  return CallString(env, "GetSDKType");
}

ScopedLocalRef<jstring> GetNativeLibPath(JNIEnv* env) {
  return CallStringOrNull(env, "getNativeLibPath");
}

ScopedLocalRef<jstring> GetSoList(JNIEnv* env) { return CallStringOrNull(env, "getSoList"); }

void SetPropertiesValue(JNIEnv* env, const char* key, const char* value) {
  std::optional<StaticMethod> m =
      FindStaticMethod(env, "setPropertiesValue", "(Ljava/lang/String;Ljava/lang/String;)V");
  if (!m) return;
  ScopedLocalRef<jstring> java_key = NewJavaString(env, key);
  // Both strings must exist before the call: if either cannot be made, the property is left unset
  // and Java gets no null.
  if (!java_key) return;
  ScopedLocalRef<jstring> java_value = NewJavaString(env, value);
  if (!java_value) return;
  env->CallStaticVoidMethod(m->clazz.get(), m->method, java_key.get(), java_value.get());
  ClearPendingException(env);
}

ScopedLocalRef<jstring> GetPropertiesValue(JNIEnv* env, const char* key) {
  std::optional<StaticMethod> m =
      FindStaticMethod(env, "getPropertiesValue", "(Ljava/lang/String;)Ljava/lang/String;");
  if (!m) return ScopedLocalRef<jstring>(env, nullptr);
  // Held raw so that it outlives the block that releases the key; the return at the end gives it
  // an owner.
  jstring answer = nullptr;
  {
    ScopedLocalRef<jstring> java_key = NewJavaString(env, key);
    if (!java_key) return ScopedLocalRef<jstring>(env, nullptr);
    answer = static_cast<jstring>(
        env->CallStaticObjectMethod(m->clazz.get(), m->method, java_key.get()));
    if (ClearPendingException(env)) answer = nullptr;
  }  // the key's reference goes right after the call
  return ScopedLocalRef<jstring>(env, answer);
}

// The second member names what was missing, the class or the field, and is null on success. A
// field that exists but holds null is reported by the field's name too.
LauncherPackage LauncherPackageName(JNIEnv* env) {
  ScopedLocalRef<jclass> clazz = FindAppClass(env, kClassName);
  if (!clazz) return {ScopedLocalRef<jstring>(env, nullptr), kClassName};
  const jfieldID field =
      StaticFieldId(env, clazz.get(), "QVS_LAUNCHER_PKGNAME", "Ljava/lang/String;");
  if (field == nullptr) return {ScopedLocalRef<jstring>(env, nullptr), "QVS_LAUNCHER_PKGNAME"};
  ScopedLocalRef<jstring> name =
      CheckedResult<jstring>(env, env->GetStaticObjectField(clazz.get(), field));
  if (!name) return {std::move(name), "QVS_LAUNCHER_PKGNAME"};
  return {std::move(name), nullptr};
}

}  // namespace kavro::control
