// The thread key that detaches the threads the library attaches, in a
// process whose thread keys are used up: after the library was loaded (the
// key exists already, so attached threads are still detached at their end),
// or before it (no key: the library attaches no thread, and says why).
// Either way the first key of the process, created by this test before
// anything else, never receives a value from the library: a key never
// created reads as key number 0.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "kavroxr/api/java_bridge.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"

namespace {

std::atomic<bool> g_first_key_received_a_value{false};
void FirstKeyDestructor(void*) { g_first_key_received_a_value = true; }

// Created during static initialisation, before the JVM starts (and, in the
// case of a library opened later, before the library is loaded): key 0
// unless a sanitizer's runtime took it first.
const pthread_key_t g_first_key = [] {
  pthread_key_t key{};
  pthread_key_create(&key, &FirstKeyDestructor);
  return key;
}();

// Every thread key the process has left, taken for the scope.
class KeysUsedUp {
 public:
  KeysUsedUp() {
    pthread_key_t key;
    while (pthread_key_create(&key, nullptr) == 0) keys_.push_back(key);
  }
  ~KeysUsedUp() {
    for (pthread_key_t key : keys_) pthread_key_delete(key);
  }
  std::size_t count() const { return keys_.size(); }

 private:
  std::vector<pthread_key_t> keys_;
};

using LoadJniEnvFn = void (*)(JavaVM*, JNIEnv**);

struct ThreadSeen {
  JNIEnv* env = nullptr;
  int java_threads_while_alive = 0;
};

// A native thread that asks the library for its env, counted from this
// thread while it is alive, then ended and joined.
ThreadSeen RunNativeThread(LoadJniEnvFn load_jni_env) {
  ThreadSeen seen;
  std::promise<void> asked;
  std::promise<void> counted;
  std::thread thread([&] {
    load_jni_env(rig::Vm(), &seen.env);
    asked.set_value();
    counted.get_future().wait();
  });
  asked.get_future().wait();
  seen.java_threads_while_alive = rig::LiveJavaThreads();
  counted.set_value();
  thread.join();
  return seen;
}

#ifndef KAVRO_TEST_LIBRARY_PATH

TEST(ThreadKey, KeysUsedUpAfterTheLibraryLoadedStillDetachEveryThreadItAttaches) {
  const int before = rig::LiveJavaThreads();
  ThreadSeen seen;
  {
    KeysUsedUp used_up;
    ASSERT_GT(used_up.count(), 0u);
    seen = RunNativeThread(&cardboard::jni::LoadJNIEnv);
  }
  EXPECT_NE(seen.env, nullptr);
  EXPECT_EQ(seen.java_threads_while_alive, before + 1);
  EXPECT_EQ(rig::LiveJavaThreads(), before) << "the thread ended attached";
  EXPECT_FALSE(g_first_key_received_a_value.load());
}

#else

TEST(ThreadKey, WithNoKeyLeftWhenTheLibraryLoadsNoThreadIsAttached) {
  const int before = rig::LiveJavaThreads();
  ThreadSeen seen;
  {
    KeysUsedUp used_up;
    ASSERT_GT(used_up.count(), 0u);
    void* library = dlopen(KAVRO_TEST_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto load_jni_env = reinterpret_cast<LoadJniEnvFn>(
        dlsym(library, "_ZN9cardboard3jni10LoadJNIEnvEP7JavaVM_PP7JNIEnv_"));
    ASSERT_NE(load_jni_env, nullptr);
    rig::ClearLogs();
    seen = RunNativeThread(load_jni_env);
  }
  EXPECT_EQ(seen.env, nullptr);
  EXPECT_EQ(seen.java_threads_while_alive, before);
  EXPECT_EQ(rig::LiveJavaThreads(), before);
  EXPECT_FALSE(g_first_key_received_a_value.load());
  const std::vector<rig::LogLine> lines = rig::LogsWithTag("CardboardSDK");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, 6);
  EXPECT_NE(lines[0].text.find("pthread_key_create"), std::string::npos) << lines[0].text;
}

#endif

}  // namespace
