// A control class without the SDK type and property methods: the SDK type is
// the constant "qvs" (the same pointer every time), values are null, setting
// does nothing, and no exception is left pending.
#include <gtest/gtest.h>

#include "kavroxr/loader_api.h"
#include "tests/device/managed_scripts_support.h"
#include "tests/rig/log_capture.h"

namespace {

TEST(SdkPropertiesMissing, AnswersAsForAMissingMethod) {
  support::InitializeWithoutRuntime(support::ControlClass::kBare);
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
  rig::OnScriptsThread([](JNIEnv* env) {
    rig::ClearLogs();
    const char* type = getSDKType();
    EXPECT_STREQ(type, "qvs");
    EXPECT_EQ(getSDKType(), type);
    EXPECT_NE(type, outputSDKType);
    setPropertiesValue("key", "value");
    EXPECT_EQ(getPropertiesValue("key"), nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(rig::LogTexts(),
              (std::vector<std::string>{"getSDKType", "[Error]getSDKType: mid_getSdkType is null",
                                        "getSDKType", "[Error]getSDKType: mid_getSdkType is null",
                                        "setPropertiesValue-key-value", "getPropertiesValue-key"}));
  });
}

}  // namespace
