// Shared steps of the initialisation scenarios: a context object of the app,
// a preload list on disk, and initialisation from the scripts' thread.
#ifndef KAVRO_TESTS_FOUNDATION_INIT_SUPPORT_H
#define KAVRO_TESTS_FOUNDATION_INIT_SUPPORT_H

#include <gtest/gtest.h>
#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"

namespace support {

// A global reference to a new android.content.Context, kept for the process.
inline jobject NewContext() {
  JNIEnv* env = rig::Env();
  jobject local = rig::NewAppObject(env, "android.content.Context");
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  return global;
}

// Writes a preload list file with the given content; returns its path.
inline std::string WriteList(const std::string& name, const std::string& content) {
  const std::string path = std::string(KAVRO_TEST_OUTPUT_DIR) + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "w");
  EXPECT_NE(file, nullptr) << path;
  if (file != nullptr) {
    std::fputs(content.c_str(), file);
    std::fclose(file);
  }
  return path;
}

// QVSUnity_initializeAndroid as the managed scripts call it.
inline void InitializeFromScripts(jobject context) {
  rig::OnScriptsThread([&](JNIEnv* env) {
    QVSUnity_initializeAndroid(context);
    EXPECT_FALSE(env->ExceptionCheck()) << "a Java exception was left pending";
  });
}

inline bool AllSlotsEmpty(const RuntimeApi* table) {
  const void* const* slots = reinterpret_cast<const void* const*>(table);
  for (int i = 0; i < KAVRO_RUNTIME_SLOT_COUNT; ++i) {
    if (slots[i] != nullptr) return false;
  }
  return true;
}

}  // namespace support

#endif  // KAVRO_TESTS_FOUNDATION_INIT_SUPPORT_H
