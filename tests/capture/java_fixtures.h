// The capture tests' Java contexts (tests/capture/java), compiled into a
// folder of class files and defined into the test's JVM by name.
#ifndef KAVRO_TESTS_CAPTURE_JAVA_FIXTURES_H
#define KAVRO_TESTS_CAPTURE_JAVA_FIXTURES_H

#include <gtest/gtest.h>
#include <jni.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace capture_test {

// The class "com/kavro/test/capture/NAME"-style `name` from its class file
// in `classes`, defined at the first call and kept (a global reference) for
// the process: a class is defined once.
inline jclass DefineFixture(JNIEnv* env, const std::string& classes, const std::string& name) {
  static auto* defined = new std::map<std::string, jclass>();
  const auto found = defined->find(name);
  if (found != defined->end()) return found->second;
  const std::string file = classes + "/" + name + ".class";
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << file;
  jclass cls = env->DefineClass(name.c_str(), nullptr, reinterpret_cast<const jbyte*>(bytes.data()),
                                static_cast<jsize>(bytes.size()));
  EXPECT_NE(cls, nullptr) << name;
  jclass global = static_cast<jclass>(env->NewGlobalRef(cls));
  env->DeleteLocalRef(cls);
  defined->emplace(name, global);
  return global;
}

}  // namespace capture_test

#endif  // KAVRO_TESTS_CAPTURE_JAVA_FIXTURES_H
