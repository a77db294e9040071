// The control class as a hostile party: answers longer than their buffer,
// characters outside the basic plane and U+0000 (which modified UTF-8 spells
// in several bytes), empty and null answers, methods that throw; and keys
// from native callers that are not valid UTF-8 at all. Every getter hands out
// a terminated text within its buffer or its documented default, no Java
// exception is left pending, and the JVM reports no JNI misuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kavroxr/loader_api.h"
#include "rig/jvm_rig.h"

namespace {

constexpr std::size_t kCapacity = 50;

class HostileJavaAnswers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig::LoadLibraryFromJava();
    rig::control::SetBool("persistVexas", false);
    rig::control::SetString("nativeLibPath", nullptr);  // no runtime
    JNIEnv* env = rig::Env();
    jobject local = rig::NewAppObject(env, "android.content.Context");
    jobject context = env->NewGlobalRef(local);  // kept for the process
    env->DeleteLocalRef(local);
    rig::OnScriptsThread([&](JNIEnv*) { QVSUnity_initializeAndroid(context); });
    Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr,
                                                                         nullptr);
  }
  void TearDown() override {
    rig::control::SetString("throwIn", nullptr);
    EXPECT_FALSE(rig::Env()->ExceptionCheck());
  }
};

// A text within the 50-byte buffer: terminated, never longer than 49 bytes.
std::string Within(const char* text) {
  EXPECT_NE(text, nullptr);
  if (text == nullptr) return std::string();
  const std::size_t length = strnlen(text, kCapacity);
  EXPECT_LT(length, kCapacity);
  return std::string(text, length);
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(HostileJavaAnswers, SdkTypesLongerThanTheBufferAreCut) {
  rig::control::SetString("sdkType", std::string(500, 't').c_str());
  EXPECT_EQ(Within(getSDKType()), std::string(49, 't'));
  // Four-byte characters (six bytes in modified UTF-8), and U+0000.
  rig::control::SetString("sdkType", Repeat("\xF0\x9F\x98\x80", 40).c_str());
  Within(getSDKType());
  rig::control::SetString("sdkType", "");
  EXPECT_STREQ(getSDKType(), "qvs");
  rig::control::SetString("sdkType", nullptr);
  EXPECT_STREQ(getSDKType(), "qvs");
  rig::control::SetString("sdkType", "ok");
  rig::control::SetString("throwIn", "GetSDKType");
  EXPECT_STREQ(getSDKType(), "qvs");
}

TEST_F(HostileJavaAnswers, PropertyValuesLongerThanTheBufferAreCut) {
  setPropertiesValue("long", std::string(300, 'v').c_str());
  EXPECT_EQ(Within(getPropertiesValue("long")), std::string(49, 'v'));
  setPropertiesValue("wide", Repeat("\xE2\x82\xAC", 60).c_str());  // the euro sign, 3 bytes
  Within(getPropertiesValue("wide"));
  EXPECT_EQ(getPropertiesValue("absent"), nullptr);
  EXPECT_EQ(getPropertiesValue(nullptr), nullptr);
  setPropertiesValue(nullptr, "v");
  setPropertiesValue("k", nullptr);
  rig::control::SetString("throwIn", "getPropertiesValue");
  EXPECT_EQ(getPropertiesValue("long"), nullptr);
  rig::control::SetString("throwIn", "setPropertiesValue");
  setPropertiesValue("long", "again");
}

TEST_F(HostileJavaAnswers, KeysThatAreNotUtf8DoNotMisuseJni) {
  const char* const keys[] = {
      "\xFF\xFE",          // bytes no UTF-8 text holds
      "\xC0",              // a lead byte at the end
      "\xE2\x82",          // a sequence cut short
      "\xED\xA0\x80",      // a lone surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "plain",
  };
  for (const char* key : keys) {
    setPropertiesValue(key, key);
    const char* value = getPropertiesValue(key);
    if (value != nullptr) Within(value);
  }
  EXPECT_EQ(rig::JniWarnings(), "");
}

}  // namespace
