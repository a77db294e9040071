// The SDK type and the property values through the Java control class:
// before initialisation, with the answers the control class can give, when
// it throws, from a thread of the plug-in's own, and without the buffers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/device/managed_scripts_support.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"

namespace {

// Passing no env, activity or surface is enough here: the creation then takes no window but still
// makes outputSDKType and propertiesValue, which the tests below read.
void CreateBuffers() {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
}

// Runs first: the library is loaded but not initialised.
TEST(SdkProperties, BeforeInitialisationTheyAnswerAsForAMissingMethod) {
  // Only the load has happened, so the control class's methods are not known yet. The buffers are
  // made first, so their absence cannot be the reason for the answers below.
  rig::LoadLibraryFromJava();
  CreateBuffers();
  rig::ClearLogs();
  const char* type = getSDKType();
  EXPECT_STREQ(type, "qvs");
  EXPECT_EQ(getSDKType(), type) << "the same constant every time";
  EXPECT_EQ(getPropertiesValue("key"), nullptr);
  setPropertiesValue("key", "value");
  EXPECT_EQ(rig::LogTexts(),
            (std::vector<std::string>{"getSDKType", "[Error]getSDKType: mid_getSdkType is null",
                                      "getSDKType", "[Error]getSDKType: mid_getSdkType is null",
                                      "getPropertiesValue-key", "setPropertiesValue-key-value"}));
  // The texts and logs alone would not show that Java stayed out of it; the call counts do.
  EXPECT_EQ(rig::control::Calls("GetSDKType"), 0);
  EXPECT_EQ(rig::control::Calls("setPropertiesValue"), 0);
}

// Initialises for the rest of the file: no later test does it again, so they rely on this one
// having run before them in the same process.
TEST(SdkProperties, SdkTypeTexts) {
  support::InitializeWithoutRuntime();
  struct Case {
    const char* what;
    const char* java;  // null: the method answers null
    std::string answer;
    std::vector<std::string> logs;
  };
  // The lengths sit around the 50-byte buffer. 49 letters and the terminator just fit, 50 letters
  // lose one and 60 lose eleven. The logs still carry the whole text and its full length, so "len
  // = 60" goes with an answer of 49 letters.
  const std::string t49(49, 'a');
  const std::string t50(50, 'b');
  const std::string t60(60, 'c');
  const Case cases[] = {
      {"null", nullptr, "qvs", {"getSDKType", "[Error]getSDKType: resultJ is null"}},
      {"empty",
       "",
       "qvs",
       {"getSDKType", "getSDKType resultC: ", "[Error]getSDKType: resultC is null"}},
      {"plain",
       "glasses",
       "glasses",
       {"getSDKType", "getSDKType resultC: glasses", "getSDKType len = 7"}},
      {"49 bytes",
       t49.c_str(),
       t49,
       {"getSDKType", "getSDKType resultC: " + t49, "getSDKType len = 49"}},
      {"50 bytes",
       t50.c_str(),
       t50.substr(0, 49),
       {"getSDKType", "getSDKType resultC: " + t50, "getSDKType len = 50"}},
      {"60 bytes",
       t60.c_str(),
       t60.substr(0, 49),
       {"getSDKType", "getSDKType resultC: " + t60, "getSDKType len = 60"}},
  };
  for (const Case& c : cases) {
    rig::control::SetString("sdkType", c.java);
    rig::OnScriptsThread([&](JNIEnv* env) {
      rig::ClearLogs();
      const char* type = getSDKType();
      EXPECT_EQ(type, c.answer) << c.what;
      // "qvs" is a constant of the library and not a buffer, so the pointer is compared only for
      // texts that came from Java.
      if (c.answer != "qvs") {
        EXPECT_EQ(type, outputSDKType) << c.what;
      }
      EXPECT_EQ(rig::LogTexts(), c.logs) << c.what;
      EXPECT_FALSE(env->ExceptionCheck());
    });
  }
}

// Values are stored through the control class and read back through propertiesValue. Each value
// found lands in that one buffer, so a text has to be compared or copied before the next read.
TEST(SdkProperties, PropertyTexts) {
  const std::string v49(49, 'v');
  const std::string v50(50, 'w');
  rig::OnScriptsThread([&](JNIEnv* env) {
    setPropertiesValue("short", "value");
    setPropertiesValue("v49", v49.c_str());
    setPropertiesValue("v50", v50.c_str());
    EXPECT_STREQ(getPropertiesValue("short"), "value");
    EXPECT_EQ(std::string(getPropertiesValue("v49")), v49);
    EXPECT_EQ(std::string(getPropertiesValue("v50")), v50.substr(0, 49));
    EXPECT_EQ(getPropertiesValue("v50"), propertiesValue);
    EXPECT_EQ(getPropertiesValue("absent"), nullptr);

    rig::ClearLogs();
    // Read once more for its logs alone, so that they belong to exactly one call.
    getPropertiesValue("short");
    EXPECT_EQ(rig::LogTexts(),
              (std::vector<std::string>{"getPropertiesValue-short", "valueC-value", "len-5"}));
    EXPECT_FALSE(env->ExceptionCheck());
  });
  // Counted from the start of the process, not of this test: the set before initialisation never
  // reached Java, which leaves the three above.
  EXPECT_EQ(rig::control::Calls("setPropertiesValue"), 3);
}

// The call counts run on from earlier tests, so they are noted first and compared afterwards. A
// read with a null key logs nothing at all, while a set logs its null argument as "(null)".
TEST(SdkProperties, NullArgumentsReachNoJavaCode) {
  const int sets = rig::control::Calls("setPropertiesValue");
  const int gets = rig::control::Calls("getPropertiesValue");
  rig::ClearLogs();
  EXPECT_EQ(getPropertiesValue(nullptr), nullptr);
  EXPECT_TRUE(rig::LogTexts().empty());
  setPropertiesValue("key", nullptr);
  setPropertiesValue(nullptr, "value");
  EXPECT_EQ(rig::LogTexts(), (std::vector<std::string>{"setPropertiesValue-key-(null)",
                                                       "setPropertiesValue-(null)-value"}));
  EXPECT_EQ(rig::control::Calls("setPropertiesValue"), sets);
  EXPECT_EQ(rig::control::Calls("getPropertiesValue"), gets);
}

// None of these is valid UTF-8: 0xff never occurs in it, 0xc3 opens a two-byte sequence that the
// terminator cuts short, and 0x80 continues a sequence that never began. A hex escape swallows
// every hex digit after it, so the letter following \x80 must not be one.
TEST(SdkProperties, TextsTheVmWouldRefuseReachNoJavaCode) {
  const int sets = rig::control::Calls("setPropertiesValue");
  const int gets = rig::control::Calls("getPropertiesValue");
  rig::OnScriptsThread([](JNIEnv* env) {
    setPropertiesValue("key\xff", "value");
    setPropertiesValue("key", "\xc3");
    EXPECT_EQ(getPropertiesValue("\x80key"), nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
  });
  EXPECT_EQ(rig::control::Calls("setPropertiesValue"), sets);
  EXPECT_EQ(rig::control::Calls("getPropertiesValue"), gets);
}

// Each method throws in turn while the other two are still called in the same round, so an
// exception left behind by one would also meet the next call. "short" still holds the value
// PropertyTexts stored.
TEST(SdkProperties, AThrowingMethodLeavesNoExceptionPending) {
  rig::control::SetString("sdkType", "glasses");
  rig::OnScriptsThread([](JNIEnv* env) {
    for (const char* method : {"GetSDKType", "getPropertiesValue", "setPropertiesValue"}) {
      rig::control::SetString("throwIn", method);
      EXPECT_STREQ(getSDKType(), std::string(method) == "GetSDKType" ? "qvs" : "glasses");
      const char* value = getPropertiesValue("short");
      if (std::string(method) == "getPropertiesValue") {
        EXPECT_EQ(value, nullptr);
      }
      setPropertiesValue("short", "value");
      EXPECT_FALSE(env->ExceptionCheck()) << method;
    }
    // The setting lives in the shared control class and would outlast this test.
    rig::control::SetString("throwIn", nullptr);
  });
}

TEST(SdkProperties, WorksOnAThreadOfThePluginsOwn) {
  rig::control::SetString("sdkType", "from-thread");
  std::string type;
  std::string value;
  // A plain std::thread that the test does not attach to the JVM, so the library has to obtain a
  // JNIEnv for it. Both texts are copied on that thread and compared only after the join.
  std::thread plugin([&] {
    type = getSDKType();
    value = getPropertiesValue("short") != nullptr ? propertiesValue : "null";
  });
  plugin.join();
  EXPECT_EQ(type, "from-thread");
  EXPECT_EQ(value, "value");
}

// Has to stay last, as nothing in this file makes the buffers again. Java could still answer
// "glasses" and "value", but there is nowhere to copy them, so the callers get the constant and
// null.
TEST(SdkProperties, WithoutTheBuffersTheyAnswerAsForNoValue) {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeDestroySurface(nullptr, nullptr, nullptr);
  rig::control::SetString("sdkType", "glasses");
  rig::OnScriptsThread([](JNIEnv*) {
    EXPECT_STREQ(getSDKType(), "qvs");
    EXPECT_EQ(getPropertiesValue("short"), nullptr);
  });
}

}  // namespace
