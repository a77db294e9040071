// The JNI and initialisation utilities of namespace cardboard. The library
// itself calls only IsArgNull, LoadJNIEnv and SetIsInitialized; the rest is
// exported for other native code of the application.
#include "base/log.h"
#include "base/shared_global.h"
#include "jni/scoped_jni.h"
#include "jni/thread_env.h"
#include "kavroxr/api/java_bridge.h"

extern "C" {
KAVRO_EXPORT bool sdkInitialized = false;
KAVRO_EXPORT jclass runtimeExceptionClass = nullptr;
}

namespace {
using kavro::log::kCardboardTag;
}  // namespace

namespace cardboard {

bool IsArgNull(const void* arg, const char* name, const char* file, int32_t line) {
  if (arg != nullptr) return false;
  KAVRO_LOG(ANDROID_LOG_ERROR, kCardboardTag, "[%s : %d] Argument %s was passed as a nullptr.",
            file, line, name);
  return true;
}

namespace jni {

void LoadJNIEnv(JavaVM* vm, JNIEnv** out_env) { *out_env = kavro::AttachedThreadEnv(vm); }

bool CheckExceptionInJava(JNIEnv* env) {
  kavro::ScopedLocalRef<jthrowable> pending(env, env->ExceptionOccurred());
  if (!pending) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

jclass LoadJClass(JNIEnv* env, const char* class_name) {
  kavro::ScopedLocalRef<jclass> local(env, env->FindClass(class_name));
  CheckExceptionInJava(env);
  if (!local) return nullptr;
  return static_cast<jclass>(env->NewGlobalRef(local.get()));
}

void initializeAndroid(JavaVM* vm, jobject /*context*/) {
  JNIEnv* env = nullptr;
  LoadJNIEnv(vm, &env);
  if (env == nullptr) return;
  // Kept for the life of the process: thrown by ThrowJavaRuntimeException.
  runtimeExceptionClass = LoadJClass(env, "java/lang/RuntimeException");
}

void ThrowJavaRuntimeException(JNIEnv* env, const char* message) {
  KAVRO_LOG(ANDROID_LOG_ERROR, kCardboardTag, "Throw Java RuntimeException: %s", message);
  if (env == nullptr || runtimeExceptionClass == nullptr) return;
  env->ThrowNew(runtimeExceptionClass, message);
}

}  // namespace jni

namespace util {

// Set on the initialising thread and read by native code on any thread:
// atomic, since the managed scripts may initialise again while others ask.
// A flag alone: initialisation goes on after it is set, so its release store
// and acquire load publish no finished initialisation with it.
void SetIsInitialized() { kavro::StoreShared<kavro::kRelease>(sdkInitialized, true); }

bool IsInitialized(const char* file, int32_t line) {
  if (kavro::LoadShared<kavro::kAcquire>(sdkInitialized)) return true;
  KAVRO_LOG(ANDROID_LOG_ERROR, kCardboardTag,
            "[%s : %d] Cardboard SDK is not initialized yet. Please call "
            "Cardboard_initializeAndroid().",
            file, line);
  return false;
}

}  // namespace util
}  // namespace cardboard
