// On the Terrabox host the XR plug-in comes from the system library
// directory, without asking the package manager. That directory has no
// plug-in here, so the open fails and the entry points stay unresolved.
#include <gtest/gtest.h>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"
#include "tests/unity/jvm_support.h"
#include "tests/unity/plugin_support.h"
#include "tests/unity/unity_double.h"

namespace {

TEST(Terrabox, ThePluginIsOpenedFromTheSystemDirectory) {
  rig::control::SetBool("persistVexas", true);
  support::LoadAndInitialize();
  UnityPluginLoad(unity_double::Registry());
  const int persist_calls = rig::control::Calls("getPersistVexas");
  unity_double::Fire(kUnityGfxDeviceEventInitialize);

  const std::vector<std::string> lines = unity_double::TraceTexts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "plugin loadLibrary terrabox : 1, load path : /system/lib64");
  const std::string prefix = "dlopen natvie plugin lib failed ";
  const std::string suffix = ", path : /system/lib64/libQvsNativePlugin.so";
  EXPECT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
  ASSERT_GT(lines[1].size(), prefix.size() + suffix.size()) << "the loader's message is shown";
  EXPECT_EQ(lines[1].substr(lines[1].size() - suffix.size()), suffix);

  EXPECT_EQ(rig::control::Calls("getPersistVexas"), persist_calls + 1);
  EXPECT_EQ(support::GetStaticInt(support::kActivityThread, "currentActivityThreadCalls"), 0);
  EXPECT_EQ(support::GetStaticInt(support::kPackageManager, "applicationInfoCalls"), 0);
  EXPECT_FALSE(rig::MainEnv()->ExceptionCheck());
  // The process's default scope has none of the four names either.
  EXPECT_EQ(apiHandle, nullptr);
  EXPECT_EQ(loadXrSubsystems, nullptr);
  EXPECT_EQ(unLoadXrSubsystems, nullptr);
  EXPECT_EQ(getFrustumInfo, nullptr);
  EXPECT_EQ(setKeyEventToInput, nullptr);
  EXPECT_EQ(support::LoadedPlugin(), nullptr);
  support::ExpectFullMap(m_map);
  EXPECT_FALSE(get_frustum(nullptr, nullptr));
}

}  // namespace
