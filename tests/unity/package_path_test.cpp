// The ordinary device: the XR plug-in comes from the launcher package's
// native library directory. One scenario, in order: before any plug-in,
// the first initialisation event, forwarding, a second event, an event
// thread without env, and unload.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <thread>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"
#include "tests/unity/jvm_support.h"
#include "tests/unity/plugin_support.h"
#include "tests/unity/unity_double.h"

namespace {

using support::kActivityThread;
using support::kPackageManager;

// The tests continue one scenario in the order written, so the setup runs once for the suite and
// just the trace and logs are cleared between tests. Run alone, a later test stops at its check
// that the plug-in is loaded.
class PackagePath : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    support::LoadAndInitialize();
    // The installed package must match the name the control class gives, and the directory must be
    // the one holding the recording plug-in.
    rig::SetStaticString(kPackageManager, "installedPackage", "com.kavro.launcher.test");
    rig::control::SetString("QVS_LAUNCHER_PKGNAME", "com.kavro.launcher.test");
    rig::SetStaticString(kPackageManager, "installedLibraryDir", support::kPluginDir.c_str());
    UnityPluginLoad(unity_double::Registry());
  }
  void SetUp() override {
    unity_double::ClearTrace();
    rig::ClearLogs();
  }
  void TearDown() override {
    EXPECT_FALSE(rig::MainEnv()->ExceptionCheck()) << "a Java exception was left pending";
  }
};

// Makes recognisable pointer arguments that the tests compare and never dereference.
void* Bits(uintptr_t value) { return reinterpret_cast<void*>(value); }

TEST_F(PackagePath, BeforeTheFirstInitialisationNothingIsAskedOrOpened) {
  EXPECT_EQ(unity_double::Registered().size(), 1u);
  EXPECT_FALSE(get_frustum(Bits(1), Bits(2)));
  setKeyEvent(1, 2);

  // Compared with a starting count, so questions asked during the setup do not matter.
  const int persist_calls = rig::control::Calls("getPersistVexas");
  for (UnityGfxDeviceEventType ignored :
       {kUnityGfxDeviceEventShutdown, kUnityGfxDeviceEventBeforeReset,
        kUnityGfxDeviceEventAfterReset}) {
    unity_double::Fire(ignored);
  }
  unity_double::SetRenderer(kUnityGfxRendererNull);
  unity_double::Fire(kUnityGfxDeviceEventInitialize);

  EXPECT_EQ(rig::control::Calls("getPersistVexas"), persist_calls);
  // Zero calls show that the package query has not even begun.
  EXPECT_EQ(support::GetStaticInt(kActivityThread, "currentActivityThreadCalls"), 0);
  EXPECT_TRUE(unity_double::TraceLines().empty());
  EXPECT_TRUE(m_map.empty());
  EXPECT_EQ(apiHandle, nullptr);
  EXPECT_EQ(support::LoadedPlugin(), nullptr);
}

TEST_F(PackagePath, TheFirstInitialisationLoadsThePluginAndHandsOverTheMap) {
  const int persist_calls = rig::control::Calls("getPersistVexas");
  // This renderer stays set; the later tests fire initialisation events without choosing one.
  unity_double::SetRenderer(kUnityGfxRendererOpenGLES30);
  unity_double::Fire(kUnityGfxDeviceEventInitialize);

  const std::string& dir = support::kPluginDir;
  // The whole list is compared, so a further line would fail, and the space after the directory in
  // the first line is part of the text.
  EXPECT_EQ(unity_double::TraceTexts(),
            (std::vector<std::string>{"plugin Init libpath: " + dir + " ",
                                      "plugin loadLibrary terrabox : 0, load path : " + dir}));
  EXPECT_TRUE(rig::Logs().empty()) << "the hand-off logs only through Unity's trace";
  EXPECT_EQ(rig::control::Calls("getPersistVexas"), persist_calls + 1);
  EXPECT_EQ(rig::GetStaticString(kPackageManager, "lastPackageName"), "com.kavro.launcher.test");
  // Compared with the fixture class's own constant rather than a number repeated here.
  EXPECT_EQ(support::GetStaticInt(kPackageManager, "lastFlags"),
            support::GetStaticInt(kPackageManager, "GET_SHARED_LIBRARY_FILES"));

  void* plugin = support::LoadedPlugin();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(apiHandle, plugin);
  // The library's pointers must equal the addresses the plug-in itself exports under these names.
  EXPECT_EQ(reinterpret_cast<void*>(loadXrSubsystems), dlsym(plugin, "LoadXrSubsystems"));
  EXPECT_EQ(reinterpret_cast<void*>(unLoadXrSubsystems), dlsym(plugin, "UnLoadXrSubsystems"));
  EXPECT_EQ(reinterpret_cast<void*>(getFrustumInfo), dlsym(plugin, "GetFrustumInfo"));
  EXPECT_EQ(reinterpret_cast<void*>(setKeyEventToInput), dlsym(plugin, "SetKeyEventToInput"));

  const recxr::State* record = support::Plugin();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->calls, std::vector<std::string>{"LoadXrSubsystems"});
  ASSERT_EQ(record->loads.size(), 1u);
  EXPECT_EQ(record->loads[0].registry, unity_double::Registry());
  // The plug-in gets the address of the library's map, not of a copy, so it sees the live entries.
  EXPECT_EQ(record->loads[0].map, &m_map);
  EXPECT_EQ(record->loads[0].entries, m_map) << "the map is filled before it is handed over";
}

TEST_F(PackagePath, TheMapHoldsTheFortyFunctions) { support::ExpectFullMap(m_map); }

TEST_F(PackagePath, FrustumAndKeyEventsReachThePluginUnchanged) {
  recxr::State* record = support::Plugin();
  ASSERT_NE(record, nullptr);
  // Values with the top bits set, such as 0x8000000000001234, would show a pointer cut to 32 bits
  // on the way. The shift by 63 needs a 64-bit uintptr_t.
  void* const a = Bits(UINTPTR_MAX - 0x0f);
  void* const b = Bits(uintptr_t{1} << 63 | 0x1234);
  // answer is what the plug-in returns, expected what get_frustum makes of it. 0x7fffff02 is not
  // zero but even, so false; 0x101 is 257, odd, so true.
  struct Case {
    int32_t answer;
    bool expected;
  };
  // Only the lowest bit of the answer counts.
  for (const Case& c : {Case{0x7fffff02, false}, Case{0x101, true}, Case{2, false}, Case{1, true},
                        Case{0, false}}) {
    SCOPED_TRACE(c.answer);
    record->frustum_answer = c.answer;
    record->frustum_args.clear();
    EXPECT_EQ(get_frustum(a, b), c.expected);
    ASSERT_EQ(record->frustum_args.size(), 1u);
    EXPECT_EQ(record->frustum_args[0].first, a);
    EXPECT_EQ(record->frustum_args[0].second, b);
  }
  setKeyEvent(INT32_MIN, -1);
  setKeyEvent(7, INT32_MAX);
  // key_args is not cleared first, so the exact list also shows that the key event sent before the
  // plug-in was loaded was dropped, not kept for later.
  EXPECT_EQ(record->key_args,
            (std::vector<std::pair<int32_t, int32_t>>{{INT32_MIN, -1}, {7, INT32_MAX}}));
}

TEST_F(PackagePath, ASecondInitialisationWithoutTraceLoadsAgainWithTheSameMap) {
  recxr::State* record = support::Plugin();
  ASSERT_NE(record, nullptr);
  void* const handle = apiHandle;
  const QVS::LoaderApiMap before = m_map;
  const int persist_calls = rig::control::Calls("getPersistVexas");
  // Without the trace interface the loading must still run in full, just silently.
  unity_double::OfferTrace(false);
  unity_double::Fire(kUnityGfxDeviceEventInitialize);
  unity_double::OfferTrace(true);

  EXPECT_TRUE(unity_double::TraceLines().empty());
  EXPECT_EQ(rig::control::Calls("getPersistVexas"), persist_calls + 1) << "looked up again";
  // dlopen gives the same handle for a library that is already loaded, so a repeated look-up
  // leaves apiHandle as it was.
  EXPECT_EQ(apiHandle, handle);
  EXPECT_EQ(m_map, before);
  // Exactly two: one from the first initialisation and one from this event.
  ASSERT_EQ(record->loads.size(), 2u);
  EXPECT_EQ(record->loads[1].registry, unity_double::Registry());
  EXPECT_EQ(record->loads[1].map, &m_map);
  EXPECT_EQ(record->loads[1].entries, before);
}

TEST_F(PackagePath, AThrowingTerraboxQuestionCountsAsNotTheTerraboxHost) {
  recxr::State* record = support::Plugin();
  ASSERT_NE(record, nullptr);
  const std::size_t loads = record->loads.size();
  // Set to true so that the exception, not a plain false, is what leads to the answer "no".
  rig::control::SetBool("persistVexas", true);
  rig::control::SetString("throwIn", "getPersistVexas");
  unity_double::Fire(kUnityGfxDeviceEventInitialize);
  // Reset before the checks, or the events of later tests would throw as well.
  rig::control::SetString("throwIn", nullptr);
  rig::control::SetBool("persistVexas", false);

  // -Xcheck:jni reports any JNI call made while the exception was pending.
  EXPECT_EQ(rig::JniWarnings(), "");
  const std::string& dir = support::kPluginDir;
  // The 0 in the second line is the answer taken after the exception, and the path still comes
  // from the package.
  EXPECT_EQ(unity_double::TraceTexts(),
            (std::vector<std::string>{"plugin Init libpath: " + dir + " ",
                                      "plugin loadLibrary terrabox : 0, load path : " + dir}));
  EXPECT_EQ(record->loads.size(), loads + 1);
}

TEST_F(PackagePath, AnEventThreadWithoutEnvOpensNothingAndIsNotAttached) {
  recxr::State* record = support::Plugin();
  ASSERT_NE(record, nullptr);
  const std::size_t loads = record->loads.size();
  const int persist_calls = rig::control::Calls("getPersistVexas");
  const int thread_calls = support::GetStaticInt(kActivityThread, "currentActivityThreadCalls");
  // Both start as true, so the checks below pass only if the thread really stored false.
  bool attached_before = true;
  bool attached_after = true;
  // A new native thread is unknown to the VM, so it has no env. An attached thread would have to
  // detach before it ends, hence the check that the event leaves it unattached.
  std::thread unity_thread([&] {
    attached_before = support::ThreadAttached();
    unity_double::Fire(kUnityGfxDeviceEventInitialize);
    attached_after = support::ThreadAttached();
  });
  unity_thread.join();

  EXPECT_FALSE(attached_before);
  EXPECT_FALSE(attached_after);
  EXPECT_EQ(unity_double::TraceTexts(), std::vector<std::string>{"get java env failed"});
  EXPECT_EQ(rig::control::Calls("getPersistVexas"), persist_calls);
  EXPECT_EQ(support::GetStaticInt(kActivityThread, "currentActivityThreadCalls"), thread_calls);
  // What an earlier event resolved is still called, with the same map.
  ASSERT_EQ(record->loads.size(), loads + 1);
  EXPECT_EQ(record->loads.back().map, &m_map);
  EXPECT_EQ(m_map.size(), record->loads.front().entries.size());
}

TEST_F(PackagePath, UnloadLetsThePluginUnloadAndKeepsItReachable) {
  recxr::State* record = support::Plugin();
  ASSERT_NE(record, nullptr);
  const std::vector<IUnityGraphicsDeviceEventCallback> registered = unity_double::Registered();
  ASSERT_EQ(registered.size(), 1u);
  void* const handle = apiHandle;
  // Cleared so that the comparison below sees the unload call alone.
  record->calls.clear();
  UnityPluginUnload();

  EXPECT_EQ(record->calls, std::vector<std::string>{"UnLoadXrSubsystems"});
  EXPECT_EQ(unity_double::Unregistered(), registered);
  EXPECT_TRUE(unity_double::Registered().empty());
  EXPECT_EQ(unityInterfaces, nullptr);
  // Unloading keeps the handle and the resolved functions, which is why get_frustum below still
  // reaches the plug-in.
  EXPECT_EQ(apiHandle, handle);
  EXPECT_NE(support::LoadedPlugin(), nullptr) << "the plug-in stays loaded";

  // 3 is binary 11; its lowest bit is set, so the answer is true.
  record->frustum_answer = 3;
  EXPECT_TRUE(get_frustum(Bits(5), Bits(6)));
  EXPECT_EQ(record->calls.back(), "GetFrustumInfo");
}

}  // namespace
