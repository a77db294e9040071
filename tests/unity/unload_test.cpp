// Unity closes a native plug-in with dlclose after UnityPluginUnload. By
// then the library has handed addresses of its own code to others that keep
// them: the thread-exit routine that detaches the threads it attached, and
// the USB handler the runtime keeps (a runtime has no slot to unregister it).
// Both run later, when such a thread ends and at the runtime's next USB
// event, so the library must still be mapped then. The test links nothing of
// the library: it opens it with dlopen, as Unity does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kavroxr/api/event_callbacks.h"
#include "kavroxr/api/unity_plugin.h"
#include "kavroxr/runtime_api.h"
#include "tests/unity/unity_double.h"
#ifdef KAVRO_TEST_REAL_JVM
#include "tests/rig/jvm_rig.h"
#endif

namespace {

// cardboard::jni::LoadJNIEnv(JavaVM*, JNIEnv**)
constexpr const char kLoadJniEnv[] = "_ZN9cardboard3jni10LoadJNIEnvEP7JavaVM_PP7JNIEnv_";

#ifdef KAVRO_TEST_REAL_JVM
JavaVM* Vm() { return rig::Vm(); }

int LiveJavaThreads() { return rig::LiveJavaThreads(); }
#else
// Where no Java VM runs: a VM that attaches a thread by handing it an env of
// its own and counts the threads attached.
thread_local JNIEnv t_env{};
thread_local bool t_attached = false;
std::atomic<int> g_attached_threads{0};

jint JNICALL StandInGetEnv(JavaVM*, void** env, jint) {
  *env = t_attached ? &t_env : nullptr;
  return t_attached ? JNI_OK : JNI_EDETACHED;
}
jint JNICALL StandInAttach(JavaVM*, void** env, void*) {
  t_attached = true;
  g_attached_threads.fetch_add(1);
  *env = &t_env;
  return JNI_OK;
}
jint JNICALL StandInDetach(JavaVM*) {
  t_attached = false;
  g_attached_threads.fetch_sub(1);
  return JNI_OK;
}
const JNIInvokeInterface_ kStandInVm = {nullptr,        nullptr,        nullptr,        nullptr,
                                        &StandInAttach, &StandInDetach, &StandInGetEnv, nullptr};
JavaVM g_stand_in_vm{&kStandInVm};

JavaVM* Vm() { return &g_stand_in_vm; }
int LiveJavaThreads() { return g_attached_threads.load(); }
#endif

template <typename T>
T Symbol(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  EXPECT_NE(symbol, nullptr) << name;
  return reinterpret_cast<T>(symbol);
}

// The test runtime: it keeps the USB handler it is given, for good.
KavroUsbStatusHandler g_kept_usb_handler = nullptr;
void* g_kept_usb_user_data = nullptr;
void KeepUsbHandler(KavroUsbStatusHandler handler, void* user_data) {
  g_kept_usb_handler = handler;
  g_kept_usb_user_data = user_data;
}

int g_usb_callbacks = 0;
void CountUsbCallback(bool) { ++g_usb_callbacks; }

TEST(Unload, WhatTheLibraryLeftBehindStillRunsAfterItIsClosed) {
  void* library = dlopen(KAVRO_TEST_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto load_jni_env = Symbol<void (*)(JavaVM*, JNIEnv**)>(library, kLoadJniEnv);
  const auto set_usb = Symbol<decltype(&setOnUsbStatusUpdate)>(library, "setOnUsbStatusUpdate");
  const auto clear_usb =
      Symbol<decltype(&clearOnUsbStatusUpdate)>(library, "clearOnUsbStatusUpdate");
  const auto plugin_load = Symbol<decltype(&UnityPluginLoad)>(library, "UnityPluginLoad");
  const auto plugin_unload = Symbol<decltype(&UnityPluginUnload)>(library, "UnityPluginUnload");
  const auto runtime_api = Symbol<RuntimeApi**>(library, "runtimeApi");
  ASSERT_FALSE(testing::Test::HasFailure());

  // The table initialisation would have installed, with only the USB slot.
  static RuntimeApi table{};
  table.setOnUsbStatusUpdate = &KeepUsbHandler;
  __atomic_store_n(runtime_api, &table, __ATOMIC_RELEASE);
  plugin_load(unity_double::Registry());
  ASSERT_EQ(unity_double::Registered().size(), 1u);

  // A native thread the library attaches, which ends after the library is
  // closed.
  const int threads_before = LiveJavaThreads();
  std::mutex mutex;
  std::condition_variable changed;
  bool attached = false;
  bool may_end = false;
  JNIEnv* thread_env = nullptr;
  std::thread thread([&] {
    load_jni_env(Vm(), &thread_env);
    std::unique_lock<std::mutex> lock(mutex);
    attached = true;
    changed.notify_all();
    changed.wait(lock, [&] { return may_end; });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return attached; });
  }
  EXPECT_NE(thread_env, nullptr);
  EXPECT_EQ(LiveJavaThreads(), threads_before + 1);

  set_usb(&CountUsbCallback);
  ASSERT_NE(g_kept_usb_handler, nullptr);
  clear_usb();
  plugin_unload();
  EXPECT_TRUE(unity_double::Registered().empty());
  ASSERT_EQ(dlclose(library), 0) << dlerror();

  void* still_loaded = dlopen(KAVRO_TEST_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(still_loaded, nullptr) << "dlclose unmapped the library";
  if (still_loaded != nullptr) dlclose(still_loaded);  // drops only what NOLOAD added

  // The thread ends: the library's thread-exit routine detaches it.
  {
    std::lock_guard<std::mutex> lock(mutex);
    may_end = true;
  }
  changed.notify_all();
  thread.join();
  EXPECT_EQ(LiveJavaThreads(), threads_before);

  // The runtime's next USB event: the handler runs, and the managed callback
  // cleared before stays cleared.
  g_kept_usb_handler(1, g_kept_usb_user_data);
  EXPECT_EQ(g_usb_callbacks, 0);
}

}  // namespace
