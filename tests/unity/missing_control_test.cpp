// A control class without the members the hand-off asks for: not the
// Terrabox host, and no launcher package name, so no plug-in is opened.
#include <gtest/gtest.h>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"
#include "tests/unity/jvm_support.h"
#include "tests/unity/plugin_support.h"
#include "tests/unity/unity_double.h"

namespace {

TEST(MissingControlMembers, TheQueryFailsAtThePackageName) {
  support::LoadAndInitialize(/*control_names_runtime=*/false);
  UnityPluginLoad(unity_double::Registry());
  unity_double::Fire(kUnityGfxDeviceEventInitialize);

  EXPECT_FALSE(rig::MainEnv()->ExceptionCheck());
  EXPECT_EQ(unity_double::TraceTexts(),
            std::vector<std::string>{"plugin Init libpath failed : QVS_LAUNCHER_PKGNAME"});
  EXPECT_EQ(support::GetStaticInt(support::kPackageManager, "applicationInfoCalls"), 0);
  EXPECT_EQ(apiHandle, nullptr);
  EXPECT_EQ(support::LoadedPlugin(), nullptr);
  support::ExpectFullMap(m_map);
}

}  // namespace
