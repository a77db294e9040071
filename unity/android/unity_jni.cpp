// Entry from the Java side: the VM capture when the Java runtime loads the
// library, the initialisation entries, and the accessors of the Java
// environment record.
#include <jni.h>

#include <optional>

#include "base/shared_global.h"
#include "jni/control_class.h"
#include "jni/thread_env.h"
#include "kavroxr/api/java_bridge.h"
#include "kavroxr/api/runtime_loader.h"

// Ordering: written once, by JNI_OnLoad, and read without atomics. The
// library relies on the Java runtime's System.load having returned before
// any of its readers runs (initialisation, the graphics-device event).
extern "C" {
KAVRO_EXPORT JavaVM* javaVm = nullptr;
}

namespace {

// The source position the null checks report, as the managed side's logs
// have always shown it.
constexpr const char kUnityJniSource[] = "../../../../unity/android/unity_jni";
constexpr int32_t kUnityJniCheckLine = 69;

// Acquire: pairs with initRuntimeApi's release store of the record.
const JavaEnvInfo* CurrentRecord() { return kavro::LoadShared<kavro::kAcquire>(javaEnv); }

}  // namespace

extern "C" {

jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  javaVm = vm;
  return JNI_VERSION_1_6;
}

JavaVM* getJavaVm(void) { return javaVm; }

void GetJniJavaEnv(JNIEnv** out_env) {
  if (javaVm == nullptr) return;
  *out_env = kavro::EnvIfAttached(javaVm);
}

void QVSUnity_initializeAndroid(jobject context) {
  if (javaVm == nullptr) {
    Qvs_initializeAndroid(nullptr, context);
    return;
  }
  JNIEnv* env = nullptr;
  cardboard::jni::LoadJNIEnv(javaVm, &env);
  if (env == nullptr) return;
  // Kept for the life of the process, like every initialisation's references.
  jobject global_context = context != nullptr ? env->NewGlobalRef(context) : nullptr;
  Qvs_initializeAndroid(javaVm, global_context);
}

void Qvs_initializeAndroid(JavaVM* vm, jobject context) {
  if (cardboard::IsArgNull(vm, "vm", kUnityJniSource, kUnityJniCheckLine)) return;
  if (cardboard::IsArgNull(context, "context", kUnityJniSource, kUnityJniCheckLine)) return;
  JNIEnv* const env = kavro::EnvIfAttached(vm);
  if (env == nullptr) return;
  // The context the rest of initialisation uses, and the runtime keeps.
  jobject global_context = env->NewGlobalRef(context);
  kavro::control::PrintSdkVersion(env, global_context);
  cardboard::util::SetIsInitialized();
  initRuntimeApi(vm, env, global_context);
}

JavaVM* getJavaVM(void) {
  const JavaEnvInfo* record = CurrentRecord();
  return record != nullptr ? record->vm : nullptr;
}

// The native XR plug-in calls this on its own threads (its render thread
// above all), and an env is valid only on the thread it belongs to: each
// thread gets its own. On the initialising thread that is the recorded env;
// another thread is attached to the recorded VM, and detached when it ends.
JNIEnv* getJNIEnv(void) { return kavro::JavaEnvForThisThread(); }

jobject getJObject(void) {
  const JavaEnvInfo* record = CurrentRecord();
  return record != nullptr ? record->context : nullptr;
}

}  // extern "C"
