// A starting point for a native XR plug-in of libGfxPluginKavroXRLoader.so.
//
// The library loads this file as libQvsNativePlugin.so when Unity's graphics
// device starts and calls "LoadXrSubsystems" with Unity's interface registry
// and the loader API map: the library's functions by identifier, which this
// plug-in looks up once, with their types, through KavroLoaderApi. Every
// frame it reads the vsync, predicts when the frame will be on the display
// and fetches the head pose for that time with flag 1, which also makes it
// the render pose the app's scripts read.
//
// To make it a plug-in of real glasses: register the XR display and input
// subsystems with Unity's registry (Unity's own native plug-in headers) in
// LoadXrSubsystems, call RenderFrame from the display subsystem's per-frame
// callback and hand Unity the pose, and agree with the app on the two values
// of GetFrustumInfo and SetKeyEventToInput. kavroxr/xr_plugin_api.h documents
// the entry points and every function of the map.
#include <mutex>
#include <string>

#include "kavroxr/xr_plugin_api.h"

namespace {

// What the plug-in uses of the map; null when the map lacks it.
struct LoaderFunctions {
  KavroLoaderApiFunction<QVS::kGetVsyncData> get_vsync = nullptr;
  KavroLoaderApiFunction<QVS::kGetHeadPoseWithFlag> get_head_pose = nullptr;
  KavroLoaderApiFunction<QVS::kOpenHeadTracker> open_head_tracker = nullptr;
  KavroLoaderApiFunction<QVS::kCloseHeadTracker> close_head_tracker = nullptr;
  KavroLoaderApiFunction<QVS::kGetYyOstConfig> get_optical_config = nullptr;
};

// The entry points and the frame may come on different threads of Unity's.
std::mutex g_mutex;
LoaderFunctions g_loader;
bool g_running = false;
bool g_config_read = false;
std::string g_optical_config;
Position3f g_position{0, 0, 0};
Quaternion4f g_orientation{0, 0, 0, 1};

// The time a frame rendered now will be on the display: one refresh period
// after the latest vsync. Time stamps are nanoseconds on the boot-time clock.
int64_t PredictDisplayTime(const VsyncData& vsync) {
  return static_cast<int64_t>(vsync.vsyncTimestampNs + vsync.vsyncPeriodNs);
}

// One frame. Called with g_mutex held.
bool RenderFrame() {
  if (!g_running || g_loader.get_vsync == nullptr || g_loader.get_head_pose == nullptr) {
    return false;
  }
  // The map may come before the app initialised the library, and the texts
  // with it: read them once the frames run.
  if (!g_config_read && g_loader.get_optical_config != nullptr) {
    g_loader.get_optical_config(&g_optical_config);  // unchanged when there is none
    g_config_read = true;
  }
  const VsyncData vsync = g_loader.get_vsync();
  if (vsync.vsyncTimestampNs <= 0) return false;  // no display timing yet
  g_loader.get_head_pose(1, PredictDisplayTime(vsync), &g_position, &g_orientation);
  // Hand g_position and g_orientation to Unity's display subsystem here.
  return true;
}

}  // namespace

void LoadXrSubsystems(IUnityInterfaces* unity_interfaces, void* loader_api_map) {
  (void)unity_interfaces;  // register the XR subsystems with it
  const std::lock_guard<std::mutex> lock(g_mutex);
  // The map belongs to the library and lives as long as the process; the
  // functions looked up in it stay valid as long.
  const KavroLoaderApi api(loader_api_map);
  g_loader.get_vsync = api.Get<QVS::kGetVsyncData>();
  g_loader.get_head_pose = api.Get<QVS::kGetHeadPoseWithFlag>();
  g_loader.open_head_tracker = api.Get<QVS::kOpenHeadTracker>();
  g_loader.close_head_tracker = api.Get<QVS::kCloseHeadTracker>();
  g_loader.get_optical_config = api.Get<QVS::kGetYyOstConfig>();
  if (g_loader.open_head_tracker != nullptr) g_loader.open_head_tracker();
  g_config_read = false;
  g_running = true;
}

void UnLoadXrSubsystems(void) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_running) return;
  if (g_loader.close_head_tracker != nullptr) g_loader.close_head_tracker();
  g_running = false;
}

// a and b mean what the plug-in and the app agree on.
bool GetFrustumInfo(void* a, void* b) {
  (void)a;
  (void)b;
  return false;
}

// a and b mean what the plug-in and the app agree on, for instance a key code
// and its action for the XR input subsystem.
void SetKeyEventToInput(int32_t a, int32_t b) {
  (void)a;
  (void)b;
}

// The desktop simulator's frame, in place of Unity's frame loop. Unity never
// calls it.
bool KavroSimRenderFrame(void) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return RenderFrame();
}

// A definition above whose parameters differ from its prototype would become
// an overload with a mangled name; this makes it a compile error instead.
KAVRO_CHECK_XR_PLUGIN_ENTRY_POINTS();
