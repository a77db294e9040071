// A small native XR plug-in written from the public header alone, in
// variants that each break one part of the plug-in's part in the frames
// (TEST_PLUGIN_VARIANT) or keep it all (kWellBehaved): each frame it reads
// the vsync, predicts the display time two periods ahead on the library's
// estimate (one ahead for the slow start) and asks the render pose for it
// with flag 1.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "kavroxr/xr_plugin_api.h"

#ifndef TEST_PLUGIN_VARIANT
#error "the build chooses the variant"
#endif

namespace {

enum class Variant {
  kWellBehaved,
  kNoHeadTracker,       // never opens the head tracker
  kNoRenderPose,        // asks its poses with flag 0: none becomes the render pose
  kMillisecondDisplay,  // asks for display times in milliseconds of the boot clock
  kFixedPeriod,         // predicts two periods of 72 Hz ahead, whatever the display runs at
  kSlowStart,           // its first frames take 25 ms before they read the vsync (as one
                        // that builds its shaders would), so the library's estimate stays
                        // its first one for them; it follows the library's period throughout,
                        // one period ahead (two of 60 Hz would be three of 90 Hz)
  kSlowAt90,            // once the library's period was 90 Hz's, each frame takes 14 ms
                        // before it reads the vsync (as one that renders more at 90 Hz would)
  kPendingException,    // LoadXrSubsystems leaves the exception of a FindClass through the
                        // map's getJNIEnv pending
};
// The slow start's frames: over a tenth of the session's 60.
constexpr int kSlowFrames = 9;
constexpr Variant kVariant = Variant::TEST_PLUGIN_VARIANT;

std::mutex g_mutex;
KavroLoaderApiFunction<QVS::kGetVsyncData> g_get_vsync = nullptr;
KavroLoaderApiFunction<QVS::kGetHeadPoseWithFlag> g_get_head_pose = nullptr;
KavroLoaderApiFunction<QVS::kCloseHeadTracker> g_close_head_tracker = nullptr;
bool g_running = false;
int g_frames = 0;
bool g_at_90 = false;  // the library's period was below 12 ms once

int64_t DisplayTime(const VsyncData& vsync) {
  const double period = kVariant == Variant::kFixedPeriod ? 1e9 / 72 : vsync.vsyncPeriodNs;
  const double ahead = kVariant == Variant::kSlowStart ? 1 : 2;
  const auto time =
      static_cast<int64_t>(static_cast<double>(vsync.vsyncTimestampNs) + ahead * period);
  return kVariant == Variant::kMillisecondDisplay ? time / 1000000 : time;
}

}  // namespace

void LoadXrSubsystems(IUnityInterfaces*, void* loader_api_map) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  const KavroLoaderApi api(loader_api_map);
  g_get_vsync = api.Get<QVS::kGetVsyncData>();
  g_get_head_pose = api.Get<QVS::kGetHeadPoseWithFlag>();
  g_close_head_tracker = api.Get<QVS::kCloseHeadTracker>();
  const auto open = api.Get<QVS::kOpenHeadTracker>();
  if (open != nullptr && kVariant != Variant::kNoHeadTracker) open();
  g_running = true;
  const auto get_env = api.Get<QVS::kGetJNIEnv>();
  JNIEnv* env = get_env != nullptr ? get_env() : nullptr;
  if (kVariant == Variant::kPendingException && env != nullptr) {
    // A class the app may lack, looked up and never checked: the
    // NoClassDefFoundError stays pending.
    env->FindClass("com/kavro/test/OptionalOverlay");
  }
}

void UnLoadXrSubsystems(void) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_running && g_close_head_tracker != nullptr) g_close_head_tracker();
  g_running = false;
}

bool GetFrustumInfo(void*, void*) { return false; }

void SetKeyEventToInput(int32_t, int32_t) {}

bool KavroSimRenderFrame(void) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_running || g_get_vsync == nullptr || g_get_head_pose == nullptr) return false;
  if (kVariant == Variant::kSlowStart && g_frames++ < kSlowFrames) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (kVariant == Variant::kSlowAt90 && g_at_90)
    std::this_thread::sleep_for(std::chrono::milliseconds(14));
  const VsyncData vsync = g_get_vsync();
  if (vsync.vsyncTimestampNs <= 0) return false;
  Position3f position{0, 0, 0};
  Quaternion4f orientation{0, 0, 0, 1};
  g_get_head_pose(kVariant == Variant::kNoRenderPose ? 0 : 1, DisplayTime(vsync), &position,
                  &orientation);
  g_at_90 = g_at_90 || (vsync.vsyncPeriodNs > 0 && vsync.vsyncPeriodNs < 12000000);
  return true;
}

KAVRO_CHECK_XR_PLUGIN_ENTRY_POINTS();
