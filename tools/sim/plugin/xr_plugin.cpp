// A sample native XR plug-in, as a maker's plug-in uses the loader: it keeps
// nothing of the library but the map it receives in "LoadXrSubsystems", and
// reaches the bridge only through the map's functions, looked up with the
// public header's typed look-ups.
//
// Per rendered frame (the simulator's per-frame hook "KavroSimRenderFrame",
// in place of Unity's frame loop) it reads the vsync record, predicts when the frame will
// be on the display (two refresh periods after the latest vsync), asks for
// the head pose for that time with flag 1 (which makes it the render pose
// the managed scripts read), and reads the hands. The configuration texts it
// needs are read once, at the first frame after each load. Its log lines go
// through Unity's XR trace interface, like any XR plug-in's.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kavroxr/xr_plugin_api.h"
#include "tools/sim/common/sim_interfaces.h"
#include "unity_plugin_interfaces.h"

// The simulator's extras beyond the public entry points.
#define SIMPLUGIN_EXPORT __attribute__((visibility("default")))

namespace kavro::simplugin {
namespace {

constexpr int kFramesAhead = 2;
constexpr double kFallbackPeriodNs = 1e9 / 60.0;
constexpr int kMaxJoints = 64;
constexpr float kVerticalHalfFovTan = 0.2217f;  // tan(12.5 degrees)
constexpr float kNear = 0.01f;
constexpr float kFar = 100.0f;

struct Functions {
  KavroLoaderApiFunction<QVS::kIsZQTerrabox> is_terrabox = nullptr;
  KavroLoaderApiFunction<QVS::kGetANativeWindow> get_window = nullptr;
  KavroLoaderApiFunction<QVS::kGetHeadTrackingType> get_head_tracking_type = nullptr;
  KavroLoaderApiFunction<QVS::kGetVsyncData> get_vsync = nullptr;
  KavroLoaderApiFunction<QVS::kGetYyOstConfig> get_yy_ost = nullptr;
  KavroLoaderApiFunction<QVS::kGetZqOstConfig> get_zq_ost = nullptr;
  KavroLoaderApiFunction<QVS::kGetGlassName> get_glass_name = nullptr;
  KavroLoaderApiFunction<QVS::kIsUsbConnect> is_usb_connected = nullptr;
  KavroLoaderApiFunction<QVS::kGetScreenParams> get_screen_params = nullptr;
  KavroLoaderApiFunction<QVS::kOpenHeadTracker> open_head = nullptr;
  KavroLoaderApiFunction<QVS::kGetHeadPoseWithFlag> get_head_pose = nullptr;
  KavroLoaderApiFunction<QVS::kCloseHeadTracker> close_head = nullptr;
  KavroLoaderApiFunction<QVS::kOpenPhoneTracker> open_phone = nullptr;
  KavroLoaderApiFunction<QVS::kClosePhoneTracker> close_phone = nullptr;
  KavroLoaderApiFunction<QVS::kOpenGestureTracker> open_gesture = nullptr;
  KavroLoaderApiFunction<QVS::kCloseGestureTracker> close_gesture = nullptr;
  KavroLoaderApiFunction<QVS::kGetTrackingHandNum> get_hand_count = nullptr;
  KavroLoaderApiFunction<QVS::kGetTrackingHandPinchState> get_pinch_state = nullptr;
  KavroLoaderApiFunction<QVS::kGetTrackingHandSkeletonNum> get_joint_count = nullptr;
  KavroLoaderApiFunction<QVS::kGetTrackingHandSkeletonCAM> get_skeleton = nullptr;
  KavroLoaderApiFunction<QVS::kGetSDKType> get_sdk_type = nullptr;
  KavroLoaderApiFunction<QVS::kGetCurrentFrameTimeStamp> get_hand_frame_time = nullptr;
};

struct PluginState {
  std::mutex mutex;
  IUnityXRTrace* trace = nullptr;
  bool loaded = false;
  bool configs_read = false;
  Functions fn;
  void* window = nullptr;
  KavroSimPluginStats stats{};
  bool frame_rendered = false;
  KavroSimFrame last_frame{};
  std::vector<float> skeleton;
};

PluginState& State() {
  static auto* state = new PluginState();
  return *state;
}

// Unity's trace interface takes printf-style formats; one line per call.
template <typename... Args>
void Trace(PluginState& s, const char* format, Args... args) {
  if (s.trace != nullptr && s.trace->Trace != nullptr)
    s.trace->Trace(kXRLogTypeLog, format, args...);
}

int64_t BootTimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

template <QVS::LoaderApiMapping Id>
void Take(const KavroLoaderApi& map, KavroLoaderApiFunction<Id>* out, PluginState& s) {
  *out = map.Get<Id>();
  if (*out == nullptr) {
    ++s.stats.missing_ids;
    Trace(s, "[QvsSimPlugin] loader map lacks id %d (%s)", static_cast<int>(Id),
          KavroLoaderApiEntry<Id>::kName);
  }
}

void TakeFunctions(const KavroLoaderApi& map, PluginState& s) {
  Functions& f = s.fn;
  s.stats.missing_ids = 0;
  Take<QVS::kIsZQTerrabox>(map, &f.is_terrabox, s);
  Take<QVS::kGetANativeWindow>(map, &f.get_window, s);
  Take<QVS::kGetHeadTrackingType>(map, &f.get_head_tracking_type, s);
  Take<QVS::kGetVsyncData>(map, &f.get_vsync, s);
  Take<QVS::kGetYyOstConfig>(map, &f.get_yy_ost, s);
  Take<QVS::kGetZqOstConfig>(map, &f.get_zq_ost, s);
  Take<QVS::kGetGlassName>(map, &f.get_glass_name, s);
  Take<QVS::kIsUsbConnect>(map, &f.is_usb_connected, s);
  Take<QVS::kGetScreenParams>(map, &f.get_screen_params, s);
  Take<QVS::kOpenHeadTracker>(map, &f.open_head, s);
  Take<QVS::kGetHeadPoseWithFlag>(map, &f.get_head_pose, s);
  Take<QVS::kCloseHeadTracker>(map, &f.close_head, s);
  Take<QVS::kOpenPhoneTracker>(map, &f.open_phone, s);
  Take<QVS::kClosePhoneTracker>(map, &f.close_phone, s);
  Take<QVS::kOpenGestureTracker>(map, &f.open_gesture, s);
  Take<QVS::kCloseGestureTracker>(map, &f.close_gesture, s);
  Take<QVS::kGetTrackingHandNum>(map, &f.get_hand_count, s);
  Take<QVS::kGetTrackingHandPinchState>(map, &f.get_pinch_state, s);
  Take<QVS::kGetTrackingHandSkeletonNum>(map, &f.get_joint_count, s);
  Take<QVS::kGetTrackingHandSkeletonCAM>(map, &f.get_skeleton, s);
  Take<QVS::kGetSDKType>(map, &f.get_sdk_type, s);
  Take<QVS::kGetCurrentFrameTimeStamp>(map, &f.get_hand_frame_time, s);
}

void CopyName(const char* text, char* out, size_t capacity) {
  std::snprintf(out, capacity, "%s", text != nullptr ? text : "");
}

void ReadConfigs(PluginState& s) {
  std::string yy, zq;
  if (s.fn.get_yy_ost != nullptr) s.fn.get_yy_ost(&yy);
  if (s.fn.get_zq_ost != nullptr) s.fn.get_zq_ost(&zq);
  s.stats.yy_ost_bytes = static_cast<int32_t>(yy.size());
  s.stats.zq_ost_bytes = static_cast<int32_t>(zq.size());
  s.configs_read = true;
  Trace(s, "[QvsSimPlugin] optical configuration: yy_ost %d bytes, zq_ost %d bytes",
        s.stats.yy_ost_bytes, s.stats.zq_ost_bytes);
}

void RenderFrame(PluginState& s) {
  const Functions& f = s.fn;
  KavroSimFrame frame{};
  if (!s.configs_read) ReadConfigs(s);

  VsyncData vsync{};
  if (f.get_vsync != nullptr) vsync = f.get_vsync();
  frame.vsync_timestamp_ns = static_cast<int64_t>(vsync.vsyncTimestampNs);
  frame.vsync_period_ns = vsync.vsyncPeriodNs;
  // Without vsync timing (a runtime that offers none) the plug-in predicts
  // from its own clock at the common refresh rate.
  const double period = vsync.vsyncPeriodNs > 0.0 ? vsync.vsyncPeriodNs : kFallbackPeriodNs;
  const double base =
      vsync.vsyncTimestampNs > 0.0 ? vsync.vsyncTimestampNs : static_cast<double>(BootTimeNs());
  frame.display_time_ns = static_cast<int64_t>(std::llround(base + kFramesAhead * period));

  frame.position = Position3f{0, 0, 0};
  frame.orientation = Quaternion4f{0, 0, 0, 1};
  if (f.get_head_pose != nullptr) {
    f.get_head_pose(1, frame.display_time_ns, &frame.position, &frame.orientation);
  }

  if (f.get_hand_count != nullptr) frame.hand_count = f.get_hand_count();
  const int joints =
      f.get_joint_count != nullptr ? std::clamp(f.get_joint_count(), 0, kMaxJoints) : 0;
  s.skeleton.assign(static_cast<size_t>(joints) * 3, 0.0f);
  for (int hand = 0; hand < std::min(frame.hand_count, 2); ++hand) {
    if (f.get_pinch_state != nullptr && f.get_pinch_state(hand) == 1) ++frame.pinching_hands;
    if (f.get_skeleton != nullptr && joints > 0) f.get_skeleton(s.skeleton.data(), hand);
  }
  if (f.get_hand_frame_time != nullptr) frame.hand_frame_timestamp_ns = f.get_hand_frame_time();
  if (f.is_usb_connected != nullptr) frame.usb_connected = f.is_usb_connected();
  if (f.get_head_tracking_type != nullptr) s.stats.head_tracking_type = f.get_head_tracking_type();
  frame.window_present = s.window != nullptr;

  ++s.stats.frames_rendered;
  s.last_frame = frame;
  s.frame_rendered = true;
}

}  // namespace
}  // namespace kavro::simplugin

using namespace kavro::simplugin;

extern "C" {

// Unity's registry and the loader API map; the map stays the library's and
// lives as long as the process.
void LoadXrSubsystems(IUnityInterfaces* unity, void* loader_api_map) {
  PluginState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.stats.load_calls;
  s.trace = nullptr;
  if (unity != nullptr && unity->GetInterface != nullptr) {
    s.trace = reinterpret_cast<IUnityXRTrace*>(unity->GetInterface(kUnityXRTraceGuid));
  }
  if (loader_api_map == nullptr) {
    Trace(s, "[QvsSimPlugin] LoadXrSubsystems without a loader map");
    return;
  }
  const KavroLoaderApi map(loader_api_map);
  s.stats.map_entries = static_cast<int32_t>(map.size());
  TakeFunctions(map, s);
  Trace(s, "[QvsSimPlugin] LoadXrSubsystems: %d map entries, %d wanted ids missing",
        s.stats.map_entries, s.stats.missing_ids);

  const Functions& f = s.fn;
  if (f.is_terrabox != nullptr) s.stats.terrabox = f.is_terrabox();
  if (f.get_glass_name != nullptr)
    CopyName(f.get_glass_name(), s.stats.glass_name, sizeof(s.stats.glass_name));
  if (f.get_sdk_type != nullptr)
    CopyName(f.get_sdk_type(), s.stats.sdk_type, sizeof(s.stats.sdk_type));
  if (f.get_screen_params != nullptr)
    f.get_screen_params(&s.stats.viewport_width, &s.stats.viewport_height);
  s.window = f.get_window != nullptr ? f.get_window() : nullptr;
  if (f.open_head != nullptr) f.open_head();
  if (f.open_phone != nullptr) f.open_phone();
  if (f.open_gesture != nullptr) f.open_gesture();
  s.configs_read = false;
  s.loaded = true;
  Trace(s,
        "[QvsSimPlugin] display subsystem started: glass \"%s\", sdk \"%s\", viewport %dx%d, "
        "window %p",
        s.stats.glass_name, s.stats.sdk_type, s.stats.viewport_width, s.stats.viewport_height,
        s.window);
}

void UnLoadXrSubsystems(void) {
  PluginState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.stats.unload_calls;
  if (!s.loaded) return;
  const Functions& f = s.fn;
  if (f.close_gesture != nullptr) f.close_gesture();
  if (f.close_phone != nullptr) f.close_phone();
  if (f.close_head != nullptr) f.close_head();
  s.loaded = false;
  s.window = nullptr;
  Trace(s, "[QvsSimPlugin] subsystems stopped after %lld frames",
        static_cast<long long>(s.stats.frames_rendered));
}

// first: KavroSimFrustum* to fill; second: the eye, 0 left or 1 right. The
// vertical field of view is fixed; the horizontal one follows the viewport's
// aspect (each eye sees half of a side-by-side viewport), with the eyes'
// frusta turned slightly outwards.
bool GetFrustumInfo(void* first, void* second) {
  PluginState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.stats.frustum_calls;
  auto* frustum = static_cast<KavroSimFrustum*>(first);
  const intptr_t eye = reinterpret_cast<intptr_t>(second);
  if (frustum == nullptr || (eye != 0 && eye != 1)) return false;
  int32_t width = 0, height = 0;
  if (s.fn.get_screen_params != nullptr) s.fn.get_screen_params(&width, &height);
  const float aspect = width > 0 && height > 0 ? (width / 2.0f) / height : 16.0f / 18.0f;
  const float half = kVerticalHalfFovTan * aspect;
  const float outward = 0.1f * half;
  frustum->left = eye == 0 ? -(half + outward) : -(half - outward);
  frustum->right = eye == 0 ? half - outward : half + outward;
  frustum->bottom = -kVerticalHalfFovTan;
  frustum->top = kVerticalHalfFovTan;
  frustum->near_plane = kNear;
  frustum->far_plane = kFar;
  return true;
}

// A key code and its action (1 down, 0 up) for the XR input subsystem.
void SetKeyEventToInput(int32_t key, int32_t action) {
  PluginState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.stats.key_events;
  s.stats.last_key_code = key;
  s.stats.last_key_action = action;
  Trace(s, "[QvsSimPlugin] key %d action %d", key, action);
}

// The simulator's per-frame hook: one rendered frame.
bool KavroSimRenderFrame(void) {
  PluginState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.loaded) return false;
  RenderFrame(s);
  return true;
}

SIMPLUGIN_EXPORT bool KavroSimLastFrame(KavroSimFrame* out) {
  PluginState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (out == nullptr || !s.frame_rendered) return false;
  *out = s.last_frame;
  return true;
}

SIMPLUGIN_EXPORT void KavroSimGetPluginStats(KavroSimPluginStats* out) {
  PluginState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (out != nullptr) *out = s.stats;
}

}  // extern "C"

KAVRO_CHECK_XR_PLUGIN_ENTRY_POINTS();
