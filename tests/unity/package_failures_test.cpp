// Each step of the package query that can fail: the failure is traced, no
// plug-in is opened, the map is still filled, and no Java exception is left
// pending. Afterwards the same thread finds the plug-in normally.
#include <gtest/gtest.h>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"
#include "tests/unity/jvm_support.h"
#include "tests/unity/plugin_support.h"
#include "tests/unity/unity_double.h"

namespace {

using support::kActivityThread;
using support::kApplication;
using support::kPackageManager;

// Serves both as the installed package and as the name the control class gives; the query succeeds
// when the two agree.
constexpr const char kLauncher[] = "com.kavro.launcher.test";

// One way to break the query. failed_step is the end of the expected trace line, and restore must
// put back exactly what the test set up, since all rows run in one process.
struct Failure {
  const char* what;
  const char* failed_step;
  // Plain function pointers, so the lambdas below cannot capture and work on constants and globals
  // alone.
  void (*arrange)();
  void (*restore)();
};

const Failure kFailures[] = {
    {"the launcher package is not installed", "getApplicationInfo",
     [] { rig::SetStaticString(kPackageManager, "installedPackage", "com.kavro.other"); },
     [] { rig::SetStaticString(kPackageManager, "installedPackage", kLauncher); }},
    {"no launcher package name", "QVS_LAUNCHER_PKGNAME",
     [] { rig::control::SetString("QVS_LAUNCHER_PKGNAME", nullptr); },
     [] { rig::control::SetString("QVS_LAUNCHER_PKGNAME", kLauncher); }},
    {"no current activity thread", "currentActivityThread",
     [] { rig::SetStaticBool(kActivityThread, "noCurrentThread", true); },
     [] { rig::SetStaticBool(kActivityThread, "noCurrentThread", false); }},
    {"no application", "getApplication",
     [] { rig::SetStaticBool(kActivityThread, "noApplication", true); },
     [] { rig::SetStaticBool(kActivityThread, "noApplication", false); }},
    {"no package manager", "getPackageManager",
     [] { rig::SetStaticBool(kApplication, "noPackageManager", true); },
     [] { rig::SetStaticBool(kApplication, "noPackageManager", false); }},
    {"no native library directory", "nativeLibraryDir",
     [] { rig::SetStaticString(kPackageManager, "installedLibraryDir", nullptr); },
     [] {
       // kPluginDir is read when the lambda runs, not when the table is built.
       rig::SetStaticString(kPackageManager, "installedLibraryDir", support::kPluginDir.c_str());
     }},
};

TEST(PackageQueryFailures, AreTracedAndOpenNothingButTheMapIsFilled) {
  support::LoadAndInitialize();
  // A complete working setup, so that a row breaks one thing and the trace names that step.
  rig::SetStaticString(kPackageManager, "installedPackage", kLauncher);
  rig::control::SetString("QVS_LAUNCHER_PKGNAME", kLauncher);
  rig::SetStaticString(kPackageManager, "installedLibraryDir", support::kPluginDir.c_str());
  UnityPluginLoad(unity_double::Registry());

  for (const Failure& failure : kFailures) {
    SCOPED_TRACE(failure.what);
    failure.arrange();
    // Leaves just this row's line for the exact comparison; the first row gives "plugin Init
    // libpath failed : getApplicationInfo".
    unity_double::ClearTrace();
    unity_double::Fire(kUnityGfxDeviceEventInitialize);
    // Undone before the checks, so the next row starts from the working setup whatever they
    // report.
    failure.restore();

    EXPECT_FALSE(rig::MainEnv()->ExceptionCheck()) << "a Java exception was left pending";
    EXPECT_EQ(unity_double::TraceTexts(),
              std::vector<std::string>{std::string("plugin Init libpath failed : ") +
                                       failure.failed_step});
    EXPECT_EQ(apiHandle, nullptr);
    EXPECT_EQ(loadXrSubsystems, nullptr);
    EXPECT_EQ(support::LoadedPlugin(), nullptr);
    support::ExpectFullMap(m_map);
  }
  // The count runs over all six rows: the package that is not installed fails in the call itself,
  // the missing directory after it. "Last" means the order of the query's steps, not of the table.
  // It must be read before the event below, which succeeds.
  EXPECT_EQ(support::GetStaticInt(kPackageManager, "applicationInfoCalls"), 2)
      << "only the last two failures reach getApplicationInfo";

  // Everything is restored. This event has to come last, because the rows expect a null apiHandle.
  // A single recorded load shows that no failed row reached the plug-in.
  unity_double::ClearTrace();
  unity_double::Fire(kUnityGfxDeviceEventInitialize);
  EXPECT_EQ(unity_double::TraceTexts().size(), 2u);
  EXPECT_NE(apiHandle, nullptr);
  ASSERT_NE(support::Plugin(), nullptr);
  EXPECT_EQ(support::Plugin()->loads.size(), 1u);
}

}  // namespace
