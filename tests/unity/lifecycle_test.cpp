// The plug-in lifecycle in a process without a Java VM: no XR plug-in can
// be found, but the map is still filled and every Unity-side path holds.
#include <gtest/gtest.h>

#include "kavroxr/loader_api.h"
#include "tests/rig/log_capture.h"
#include "tests/unity/plugin_support.h"
#include "tests/unity/unity_double.h"

namespace {

// Checks the library's own pointers and the dynamic loader as well. LoadedPlugin opens with
// RTLD_NOLOAD, so asking cannot itself load the plug-in.
void ExpectNothingLoaded() {
  EXPECT_EQ(apiHandle, nullptr);
  EXPECT_EQ(loadXrSubsystems, nullptr);
  EXPECT_EQ(unLoadXrSubsystems, nullptr);
  EXPECT_EQ(getFrustumInfo, nullptr);
  EXPECT_EQ(setKeyEventToInput, nullptr);
  EXPECT_EQ(support::LoadedPlugin(), nullptr);
}

// The tests of this suite share the process-wide registry, callback and map, and later ones build
// on what earlier ones leave, so their order matters.
TEST(UnityLifecycle, ARegistryWithoutGraphicsIsStoredAndNothingRegistered) {
  UnityPluginLoad(nullptr);
  EXPECT_EQ(unityInterfaces, nullptr);
  unity_double::OfferGraphics(false);
  UnityPluginLoad(unity_double::Registry());
  EXPECT_EQ(unityInterfaces, unity_double::Registry());
  EXPECT_TRUE(unity_double::Registered().empty());
  UnityPluginUnload();
  EXPECT_EQ(unityInterfaces, nullptr);
  EXPECT_TRUE(unity_double::Unregistered().empty());
  // The next test needs the graphics interface back, or its load would register no callback.
  unity_double::OfferGraphics(true);
}

TEST(UnityLifecycle, LoadRegistersOneCallbackThatIgnoresAllButInitialisation) {
  UnityPluginLoad(unity_double::Registry());
  EXPECT_EQ(unityInterfaces, unity_double::Registry());
  ASSERT_EQ(unity_double::Registered().size(), 1u);

  for (UnityGfxDeviceEventType ignored :
       {kUnityGfxDeviceEventShutdown, kUnityGfxDeviceEventBeforeReset,
        kUnityGfxDeviceEventAfterReset}) {
    unity_double::Fire(ignored);
  }
  // Zero queries show that these events are dropped before the renderer is even looked at.
  EXPECT_EQ(unity_double::RendererQueries(), 0);

  // An initialisation event with the null renderer gets one step further: the renderer is asked
  // for once, then the map stays empty.
  unity_double::SetRenderer(kUnityGfxRendererNull);
  unity_double::Fire(kUnityGfxDeviceEventInitialize);
  EXPECT_EQ(unity_double::RendererQueries(), 1);
  EXPECT_TRUE(unity_double::TraceLines().empty());
  EXPECT_TRUE(m_map.empty());
  ExpectNothingLoaded();
}

TEST(UnityLifecycle, WithoutAVmTheMapIsFilledAndNoPluginOpened) {
  // An identifier already present keeps its value.
  void* const kept = reinterpret_cast<void*>(0x5eed);
  // Planted while the map is still empty, before the first fill. The address is only compared,
  // never dereferenced.
  m_map[QVS::kGetJNIEnv] = kept;
  unity_double::SetRenderer(kUnityGfxRendererOpenGLES20);
  rig::ClearLogs();
  unity_double::Fire(kUnityGfxDeviceEventInitialize);

  EXPECT_EQ(unity_double::TraceTexts(), std::vector<std::string>{"get java env failed"});
  EXPECT_TRUE(rig::Logs().empty()) << "the hand-off logs only through Unity's trace";
  ExpectNothingLoaded();
  // Identifier kGetJNIEnv must still hold 0x5eed; the other 39 entries must be the library's
  // exports.
  support::ExpectFullMap(m_map, {{QVS::kGetJNIEnv, kept}});
}

TEST(UnityLifecycle, WithoutATraceInterfaceNothingIsLogged) {
  unity_double::OfferTrace(false);
  unity_double::ClearTrace();
  // A copy of the map the previous test filled. Filling it again must change nothing, including
  // the planted value.
  const QVS::LoaderApiMap before = m_map;
  unity_double::SetRenderer(kUnityGfxRendererVulkan);
  unity_double::Fire(kUnityGfxDeviceEventInitialize);
  EXPECT_TRUE(unity_double::TraceLines().empty());
  EXPECT_EQ(m_map, before);
  ExpectNothingLoaded();
  unity_double::OfferTrace(true);
}

TEST(UnityLifecycle, ForwardingWithoutAPluginAnswersFalseAndDoesNothing) {
  EXPECT_FALSE(get_frustum(reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)));
  // There is no result to check; returning without a plug-in is the test.
  setKeyEvent(3, 4);
}

TEST(UnityLifecycle, UnloadUnregistersTheCallbackAndForgetsTheRegistry) {
  // Copied, because unloading empties the registered list that the unregistered one is compared
  // with.
  const std::vector<IUnityGraphicsDeviceEventCallback> registered = unity_double::Registered();
  ASSERT_EQ(registered.size(), 1u);
  UnityPluginUnload();
  EXPECT_EQ(unity_double::Unregistered(), registered);
  EXPECT_TRUE(unity_double::Registered().empty());
  EXPECT_EQ(unityInterfaces, nullptr);
  // Without a registry there is nothing to unregister from.
  UnityPluginUnload();
  // The list accumulates, so a second unregistration would make it two.
  EXPECT_EQ(unity_double::Unregistered().size(), 1u);
}

}  // namespace
