// The library as a Unity native plug-in: Unity's registry, the
// graphics-device event that hands the loader API map to the native XR
// plug-in, and the two calls the managed scripts forward to that plug-in.
#include "kavroxr/api/unity_plugin.h"

#include <jni.h>

#include <exception>

#include "base/shared_global.h"
#include "kavroxr/api/java_bridge.h"
#include "unity/android/loader_map_fill.h"
#include "unity/android/unity_registry.h"
#include "unity/android/unity_trace.h"
#include "unity/android/xr_plugin_loader.h"

// Ordering: Unity's registry is published with release by UnityPluginLoad
// and read with acquire wherever it is used, so a thread that finds it finds
// the registry Unity made before the call.
extern "C" {
KAVRO_EXPORT IUnityInterfaces* unityInterfaces = nullptr;
}

namespace kavro {

namespace unity {
IUnityInterfaces* CurrentRegistry() { return LoadShared<kAcquire>(unityInterfaces); }
}  // namespace unity

namespace {

// Acquire: pairs with loadNativePlugin's release stores of the entry points
// (see unity/android/xr_plugin_loader.cpp).
template <typename Fn>
Fn EntryPoint(const Fn& global) {
  return LoadShared<kAcquire>(global);
}

// Unity calls this on the thread that delivers graphics-device events; that
// thread must already be attached to the Java VM for the plug-in to be found.
void onGraphicsDeviceEvent(UnityGfxDeviceEventType event_type) {
  if (event_type != kUnityGfxDeviceEventInitialize) return;
  IUnityInterfaces* registry = unity::CurrentRegistry();
  const IUnityGraphics* graphics = unity::FetchGraphics(registry);
  if (graphics == nullptr || graphics->GetRenderer == nullptr) return;
  if (graphics->GetRenderer() == kUnityGfxRendererNull) return;

  JNIEnv* env = nullptr;
  GetJniJavaEnv(&env);  // never attaches: an unattached thread gets null
  try {
    loadNativePlugin(env);
    FillLoaderApiMap(m_map);
  } catch (const std::exception& failure) {
    // Only allocation can fail here. An incomplete map is not handed over.
    const unity::XrTraceLog trace(registry);
    KAVRO_XR_TRACE(trace, "graphics device initialisation failed: %s", failure.what());
    return;
  } catch (...) {
    const unity::XrTraceLog trace(registry);
    KAVRO_XR_TRACE(trace, "graphics device initialisation failed: %s", "unknown error");
    return;
  }
  if (KavroLoadXrSubsystemsFn load = EntryPoint(loadXrSubsystems)) load(registry, &m_map);
}

}  // namespace
}  // namespace kavro

extern "C" {

void UnityPluginLoad(IUnityInterfaces* unity_interfaces) {
  kavro::StoreShared<kavro::kRelease>(unityInterfaces, unity_interfaces);
  const IUnityGraphics* graphics = kavro::unity::FetchGraphics(unity_interfaces);
  if (graphics != nullptr && graphics->RegisterDeviceEventCallback != nullptr) {
    graphics->RegisterDeviceEventCallback(&kavro::onGraphicsDeviceEvent);
  }
}

void UnityPluginUnload(void) {
  if (KavroUnLoadXrSubsystemsFn unload = kavro::EntryPoint(unLoadXrSubsystems)) unload();
  const IUnityGraphics* graphics = kavro::unity::FetchGraphics(kavro::unity::CurrentRegistry());
  if (graphics != nullptr && graphics->UnregisterDeviceEventCallback != nullptr) {
    graphics->UnregisterDeviceEventCallback(&kavro::onGraphicsDeviceEvent);
  }
  // The plug-in stays loaded and keeps its entry points and the map.
  kavro::StoreShared<kavro::kRelease>(unityInterfaces, nullptr);
}

bool get_frustum(void* a, void* b) {
  const KavroGetFrustumInfoFn frustum = kavro::EntryPoint(getFrustumInfo);
  if (frustum == nullptr) return false;
  return (frustum(a, b) & 1u) != 0;  // the answer's lowest bit
}

void setKeyEvent(int32_t a, int32_t b) {
  if (KavroSetKeyEventToInputFn forward = kavro::EntryPoint(setKeyEventToInput)) forward(a, b);
}

}  // extern "C"
