// An application whose control class offers none of the members the library
// asks for: nothing crashes and no Java exception is left pending.
#include <gtest/gtest.h>

#include "kavroxr/loader_api.h"
#include "tests/foundation/init_support.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"

namespace {

TEST(MissingControlMembers, InitialisationCompletesWithoutARuntime) {
  rig::LoadLibraryFromJava();
  jobject context = support::NewContext();
  rig::ClearLogs();
  support::InitializeFromScripts(context);
  EXPECT_TRUE(sdkInitialized);
  EXPECT_EQ(rig::LogTexts(),
            (std::vector<std::string>{"initRuntimeApi", "addRuntimeApi", "isZQTerrabox",
                                      "isZQTerrabox-0", "isTerrabox-0", "name-", "author-"}));
  ASSERT_NE(runtimeApi, nullptr);
  EXPECT_TRUE(support::AllSlotsEmpty(runtimeApi));
}

TEST(MissingControlMembers, QueriesAnswerFalse) {
  rig::OnScriptsThread([](JNIEnv* env) {
    EXPECT_FALSE(isZQTerrabox());
    EXPECT_FALSE(isScreenOffPause());
    EXPECT_FALSE(env->ExceptionCheck());
  });
}

}  // namespace
