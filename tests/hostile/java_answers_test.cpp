// The control class as a hostile party: answers longer than their buffer,
// characters outside the basic plane and U+0000 (which modified UTF-8 spells
// in several bytes), empty and null answers, methods that throw; and keys
// from native callers that are not modified UTF-8, which never reach Java.
// Every getter hands out a terminated text within its buffer or its
// documented default, no Java exception is left pending, and the JVM reports
// no JNI misuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"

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
    Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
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

// Bytes as hex, for the trace of a failing case.
std::string Hex(const char* text) {
  std::string out;
  char byte[4];
  for (const char* p = text; *p != '\0'; ++p) {
    std::snprintf(byte, sizeof(byte), "%02x ", static_cast<unsigned char>(*p));
    out += byte;
  }
  return out;
}

// What the VM makes of the bytes with NewStringUTF, as UTF-16.
std::u16string JavaText(const char* modified_utf8) {
  JNIEnv* env = rig::Env();
  jstring string = env->NewStringUTF(modified_utf8);
  const jchar* chars = env->GetStringChars(string, nullptr);
  std::u16string text(reinterpret_cast<const char16_t*>(chars),
                      static_cast<std::size_t>(env->GetStringLength(string)));
  env->ReleaseStringChars(string, chars);
  env->DeleteLocalRef(string);
  return text;
}

// HotSpot's CheckJNI lets malformed modified UTF-8 through (Android's aborts
// the process on it), so what shows the check is what reaches Java: a key
// that is not modified UTF-8 never does, and every other key arrives as the
// text its bytes spell.
TEST_F(HostileJavaAnswers, KeysThatAreNotModifiedUtf8NeverReachJava) {
  const char* const refused[] = {
      "\xFF\xFE",          // bytes no UTF-8 text holds
      "\x80plain",         // a continuation byte first
      "\xC0",              // a lead byte at the end
      "\xE2\x82",          // a sequence cut short
      "\xE2\x41\x41",      // a lead byte followed by ASCII
      "\xF0\x9F\x98",      // a four-byte sequence cut short
      "\xF8\x80\x80\x80",  // leads 0xf8-0xff begin no sequence, whatever follows
      "\xFB\xBF\xBF\xBF",
      "\xFC\x80\x80\x80",
      "\xFF\x80\x80\x80",
  };
  for (const char* key : refused) {
    SCOPED_TRACE(Hex(key));
    rig::control::TakeKeysReceived();
    setPropertiesValue(key, "value");
    EXPECT_EQ(getPropertiesValue(key), nullptr);
    EXPECT_EQ(rig::control::TakeKeysReceived(), std::vector<std::u16string>{});
  }

  struct Accepted {
    const char* key;
    std::u16string text;
  } accepted[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
      {"\xC0\x80", std::u16string(1, u'\0')},  // U+0000 in its modified form
      {"\xED\xA0\x80", u"\xD800"},             // a lone surrogate, as modified UTF-8 spells it
      // Past U+10FFFF, yet well formed for CheckJNI; the VMs decode four-byte
      // sequences differently, so the text is the VM's own.
      {"\xF4\x90\x80\x80", JavaText("\xF4\x90\x80\x80")},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(Hex(c.key));
    rig::control::TakeKeysReceived();
    setPropertiesValue(c.key, "value");
    EXPECT_STREQ(getPropertiesValue(c.key), "value");
    EXPECT_EQ(rig::control::TakeKeysReceived(), (std::vector<std::u16string>{c.text, c.text}));
  }
  EXPECT_EQ(rig::JniWarnings(), "");
}

}  // namespace
