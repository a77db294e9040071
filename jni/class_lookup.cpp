#include "jni/class_lookup.h"

#include <atomic>
#include <cstring>

#include "base/kept_records.h"
#include "jni/java_exception.h"
#include "jni/member_lookup.h"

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

void RememberAppClassLoader(JNIEnv* env, jobject context) {
  if (env == nullptr || context == nullptr) return;
  ScopedLocalRef<jclass> context_class(env, env->GetObjectClass(context));
  const jmethodID get_loader =
      MethodId(env, context_class.get(), "getClassLoader", "()Ljava/lang/ClassLoader;");
  if (get_loader == nullptr) return;
  ScopedLocalRef<jobject> loader = CheckedResult(env, env->CallObjectMethod(context, get_loader));
  if (!loader) return;
  ScopedLocalRef<jclass> loader_class(env, env->FindClass("java/lang/ClassLoader"));
  if (ClearPendingException(env) || !loader_class) return;
  const jmethodID load_class =
      MethodId(env, loader_class.get(), "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  if (load_class == nullptr) return;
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
  ScopedLocalRef<jstring> name = CheckedResult<jstring>(env, env->NewStringUTF(binary_name));
  if (!name) return ScopedLocalRef<jclass>(env, nullptr);
  return CheckedResult<jclass>(env,
                               env->CallObjectMethod(app->loader, app->load_class, name.get()));
}

}  // namespace kavro
