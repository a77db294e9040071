#include "loader/java_env.h"

#include <atomic>
#include <cstring>

#include "base/kept_records.h"
#include "base/shared_global.h"
#include "jni/thread_env.h"
#include "kavroxr/api/java_bridge.h"

namespace kavro {
namespace {

struct AppClassLoader {
  jobject loader;  // global reference, never deleted
  jmethodID load_class;
};
// One per initialisation; earlier ones stay allocated, like javaEnv records,
// so a lookup under way on another thread keeps a valid loader. Filled
// before it is published with release; FindAppClass loads it with acquire
// and so finds both fields set.
std::atomic<const AppClassLoader*> g_app_loader{nullptr};

}  // namespace

bool ClearPendingException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

JNIEnv* JavaEnvForThisThread() {
  // Acquire: pairs with initRuntimeApi's release store of the record.
  const JavaEnvInfo* info = LoadShared<kAcquire>(javaEnv);
  if (info == nullptr) return nullptr;
  // On the initialising thread GetEnv gives exactly info->env.
  return AttachedThreadEnv(info->vm);
}

void RememberAppClassLoader(JNIEnv* env, jobject context) {
  if (env == nullptr || context == nullptr) return;
  ScopedLocalRef<jclass> context_class(env, env->GetObjectClass(context));
  const jmethodID get_loader =
      env->GetMethodID(context_class.get(), "getClassLoader", "()Ljava/lang/ClassLoader;");
  if (ClearPendingException(env) || get_loader == nullptr) return;
  ScopedLocalRef<jobject> loader(env, env->CallObjectMethod(context, get_loader));
  if (ClearPendingException(env) || !loader) return;
  ScopedLocalRef<jclass> loader_class(env, env->FindClass("java/lang/ClassLoader"));
  if (ClearPendingException(env) || !loader_class) return;
  const jmethodID load_class =
      env->GetMethodID(loader_class.get(), "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  if (ClearPendingException(env) || load_class == nullptr) return;
  AppClassLoader* app = NewKeptRecord(AppClassLoader{nullptr, load_class});
  if (app == nullptr) return;
  app->loader = env->NewGlobalRef(loader.get());
  g_app_loader.store(app, std::memory_order_release);
}

ScopedLocalRef<jclass> FindAppClass(JNIEnv* env, const char* jni_name) {
  ScopedLocalRef<jclass> found(env, env->FindClass(jni_name));
  if (!ClearPendingException(env) && found) return found;
  const AppClassLoader* app = g_app_loader.load(std::memory_order_acquire);
  if (app == nullptr) return ScopedLocalRef<jclass>(env, nullptr);
  // The loader takes the binary name ("a.b.C"). The library's class names are
  // short constants; a stack buffer keeps the lookup free of allocations (and
  // so of exceptions).
  char binary_name[128];
  const std::size_t length = std::strlen(jni_name);
  if (length >= sizeof(binary_name)) return ScopedLocalRef<jclass>(env, nullptr);
  for (std::size_t i = 0; i <= length; ++i) {
    binary_name[i] = jni_name[i] == '/' ? '.' : jni_name[i];
  }
  ScopedLocalRef<jstring> name(env, env->NewStringUTF(binary_name));
  if (ClearPendingException(env) || !name) return ScopedLocalRef<jclass>(env, nullptr);
  jobject loaded = env->CallObjectMethod(app->loader, app->load_class, name.get());
  if (ClearPendingException(env)) loaded = nullptr;
  return ScopedLocalRef<jclass>(env, static_cast<jclass>(loaded));
}

std::optional<StaticMethod> FindControlMethod(JNIEnv* env, const char* name,
                                              const char* signature) {
  if (env == nullptr) return std::nullopt;
  ScopedLocalRef<jclass> clazz = FindAppClass(env, kControlClass);
  if (!clazz) return std::nullopt;
  const jmethodID method = env->GetStaticMethodID(clazz.get(), name, signature);
  if (ClearPendingException(env) || method == nullptr) return std::nullopt;
  return StaticMethod{std::move(clazz), method};
}

bool CallControlBoolean(const char* name) {
  JNIEnv* env = JavaEnvForThisThread();
  std::optional<StaticMethod> m = FindControlMethod(env, name, "()Z");
  if (!m) return false;
  const jboolean answer = env->CallStaticBooleanMethod(m->clazz.get(), m->method);
  if (ClearPendingException(env)) return false;
  return answer != JNI_FALSE;
}

}  // namespace kavro
