#include "jni/thread_env.h"

#include <pthread.h>

#include <cstring>

#include "base/log.h"
#include "base/shared_global.h"
#include "jni/jni_compat.h"
#include "kavroxr/api/java_bridge.h"

namespace kavro {
namespace {

// Runs at the end of every thread the library attached; the key's value is
// the VM the thread was attached to.
void DetachAtThreadExit(void* vm) { static_cast<JavaVM*>(vm)->DetachCurrentThread(); }

// The thread key whose destructor detaches the threads the library attached.
// Created when the library is loaded, before anything can attach a thread,
// so that the keys other libraries use up later cannot take it away. Should
// even that fail (the process had used up its keys before loading the
// library), no thread is attached: a thread that ends attached aborts the
// process on Android, and a key never created must not be used (the key
// number it would hold belongs to another library, whose destructor would
// receive the VM).
class DetachKey {
 public:
  DetachKey() : status_(pthread_key_create(&key_, DetachAtThreadExit)) {}
  DetachKey(const DetachKey&) = delete;
  DetachKey& operator=(const DetachKey&) = delete;

  // Null when the key could not be created.
  const pthread_key_t* key() const { return status_ == 0 ? &key_ : nullptr; }
  int status() const { return status_; }

 private:
  pthread_key_t key_{};
  // Until the constructor has run (zero-initialised), no key: "not created".
  int status_ = -1;
};

// A function's static rather than a global: before its construction a
// zero-initialised global would read as a key created with number 0.
const DetachKey& TheDetachKey() {
  static const DetachKey key;
  return key;
}

// Created while the library is loaded.
[[maybe_unused]] const DetachKey& g_detach_key_at_load = TheDetachKey();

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
  const DetachKey& detach_key = TheDetachKey();
  if (detach_key.key() == nullptr) {
    KAVRO_LOG(ANDROID_LOG_ERROR, log::kCardboardTag,
              "thread not attached to the Java VM: no thread key to detach it at its end "
              "(pthread_key_create: %s)",
              std::strerror(detach_key.status()));
    return nullptr;
  }
  if (jni_compat::AttachCurrentThread(vm, &env) != JNI_OK) return nullptr;
  if (pthread_setspecific(*detach_key.key(), vm) != 0) {
    // Without the key's value the thread would end attached.
    vm->DetachCurrentThread();
    return nullptr;
  }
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
