/*
 * Finds and calls static methods of the control class on the current thread. CallControlBoolean
 * obtains the thread's env and hands it to FindControlMethod, whose result keeps the class
 * reference alive until the call is over. A null env, failed lookup or Java exception ends as
 * false.
 */
#include "loader/java_env.h"

#include "jni/class_lookup.h"
#include "jni/java_exception.h"
#include "jni/thread_env.h"

namespace kavro {

std::optional<StaticMethod> FindControlMethod(JNIEnv* env, const char* name,
                                              const char* signature) {
  if (env == nullptr) return std::nullopt;
  ScopedLocalRef<jclass> clazz = FindAppClass(env, kControlClass);
  if (!clazz) return std::nullopt;
  const jmethodID method = env->GetStaticMethodID(clazz.get(), name, signature);
  // The exception is cleared first because a failed lookup both returns null and leaves one
  // pending; testing for null first would skip the clearing.
  if (ClearPendingException(env) || method == nullptr) return std::nullopt;
  return StaticMethod{std::move(clazz), method};
}

bool CallControlBoolean(const char* name) {
  JNIEnv* env = JavaEnvForThisThread();
  std::optional<StaticMethod> m = FindControlMethod(env, name, "()Z");
  if (!m) return false;
  const jboolean answer = env->CallStaticBooleanMethod(m->clazz.get(), m->method);
  // After a throw the returned value means nothing, so this check precedes its use.
  if (ClearPendingException(env)) return false;
  return answer != JNI_FALSE;
}

}  // namespace kavro
