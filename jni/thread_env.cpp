#include "jni/thread_env.h"

#include <pthread.h>

#include "jni/jni_compat.h"

namespace kavro {
namespace {

pthread_key_t g_detach_key;
pthread_once_t g_detach_key_once = PTHREAD_ONCE_INIT;

// Runs at the end of every thread the library attached; the key's value is
// the VM the thread was attached to.
void DetachAtThreadExit(void* vm) { static_cast<JavaVM*>(vm)->DetachCurrentThread(); }

void CreateDetachKey() { pthread_key_create(&g_detach_key, DetachAtThreadExit); }

}  // namespace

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

}  // namespace kavro
