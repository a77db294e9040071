#include "jni/thread_env.h"

#include <pthread.h>

#include "base/shared_global.h"
#include "jni/jni_compat.h"
#include "kavroxr/api/java_bridge.h"

namespace kavro {
namespace {

pthread_key_t g_detach_key;
pthread_once_t g_detach_key_once = PTHREAD_ONCE_INIT;

// Runs at the end of every thread the library attached; the key's value is
// the VM the thread was attached to.
void DetachAtThreadExit(void* vm) { static_cast<JavaVM*>(vm)->DetachCurrentThread(); }

void CreateDetachKey() { pthread_key_create(&g_detach_key, DetachAtThreadExit); }

}  // namespace

JNIEnv* EnvIfAttached(JavaVM* vm) {
  if (vm == nullptr) return nullptr;
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return nullptr;
  return env;
}

JNIEnv* AttachedThreadEnv(JavaVM* vm) {
  if (vm == nullptr) return nullptr;
  JNIEnv* env = nullptr;
  const jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
  if (status == JNI_OK) return env;
  if (status != JNI_EDETACHED) return nullptr;
  if (jni_compat::AttachCurrentThread(vm, &env) != JNI_OK) return nullptr;
  pthread_once(&g_detach_key_once, CreateDetachKey);
  pthread_setspecific(g_detach_key, vm);
  return env;
}

JNIEnv* JavaEnvForThisThread() {
  // Acquire: pairs with initRuntimeApi's release store of the record.
  const JavaEnvInfo* info = LoadShared<kAcquire>(javaEnv);
  if (info == nullptr) return nullptr;
  // On the initialising thread GetEnv gives exactly info->env.
  return AttachedThreadEnv(info->vm);
}

}  // namespace kavro
