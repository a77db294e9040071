// The simulated runtime's entry points: the three the library resolves by
// name, and the statistics entry of the simulator's host.
//
// The environment call reads the settings, starts the display clock,
// connects the glasses and fills every callable slot of the table; the five
// slots the library never calls stay null.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "tools/sim/common/sim_interfaces.h"
#include "tools/sim/runtime/sim_runtime.h"

namespace kavro::simrt {
namespace {

constexpr int32_t kApiVersion = 2;
constexpr const char kName[] = "Kavro simulated glasses runtime";
constexpr const char kAuthor[] = "kavro-xr-sim (desktop simulator)";
// The DSP module the simulated app's preload list names; loaded before the
// runtime when the library prepares the process as it should.
constexpr const char kDspModule[] = "libQvsSimDsp.so";

std::atomic<int32_t> g_environment_calls{0};
std::atomic<int32_t> g_dsp_preloaded{0};

struct Observed {
  char adsp_library_path[512] = {};
};
Observed& Seen() {
  static auto* seen = new Observed();
  return *seen;
}

bool DspModulePreloaded() {
  void* handle = dlopen(kDspModule, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);  // drops only the reference RTLD_NOLOAD added
  return true;
}

}  // namespace
}  // namespace kavro::simrt

using namespace kavro::simrt;

extern "C" {

SIMRT_EXPORT int32_t getKavroXRAPIVersion(void) { return kApiVersion; }

SIMRT_EXPORT void getKavroXRRuntimeInfo(RuntimeInfo* info) {
  if (info == nullptr) return;
  info->reserved[0] = static_cast<uint8_t>(kApiVersion);
  CopyText(kName, info->name, sizeof(info->name));
  CopyText(kAuthor, info->author, sizeof(info->author));
}

SIMRT_EXPORT void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java_env, int32_t a,
                                         int32_t b) {
  g_environment_calls.fetch_add(1);
  LoadSettings();
  if (a != 1 || b != 12) SIMRT_LOGW("environment call with (%d, %d), expected (1, 12)", a, b);
  SIMRT_LOGI("environment call: java vm %p, env %p",
             java_env != nullptr ? static_cast<void*>(java_env->vm) : nullptr,
             java_env != nullptr ? static_cast<void*>(java_env->env) : nullptr);
  const char* adsp = std::getenv("ADSP_LIBRARY_PATH");
  CopyText(adsp != nullptr ? adsp : "", Seen().adsp_library_path, sizeof(Seen().adsp_library_path));
  g_dsp_preloaded.store(DspModulePreloaded() ? 1 : 0);
  SIMRT_LOGI("dsp module %s, ADSP_LIBRARY_PATH=%s",
             g_dsp_preloaded.load() ? "preloaded" : "not preloaded", Seen().adsp_library_path);
  StartVsync(CurrentSettings().refresh_hz);
  ConnectGlasses();
  if (table == nullptr) return;
  FillHeadTracking(table);
  FillVsync(table);
  FillCamera(table);
  FillHandTracking(table);
  FillGlassDevice(table);
  FillEventStreams(table);
}

SIMRT_EXPORT void kavroSimRuntimeGetStats(KavroSimRuntimeStats* out) {
  if (out == nullptr) return;
  std::memset(out, 0, sizeof(*out));
  const Settings& settings = CurrentSettings();
  out->refresh_hz = settings.refresh_hz;
  out->camera_width = settings.camera_width;
  out->camera_height = settings.camera_height;
  out->camera_frames_sent = CameraFramesSent();
  out->sensor_events_sent = SensorEventsSent();
  out->rotation_events_sent = RotationEventsSent();
  out->usb_events_sent = UsbEventsSent();
  out->brightness_events_sent = BrightnessEventsSent();
  out->vsyncs_skipped = VsyncsSkipped();
  out->environment_calls = g_environment_calls.load();
  out->dsp_module_preloaded = g_dsp_preloaded.load();
  CopyText(Seen().adsp_library_path, out->adsp_library_path, sizeof(out->adsp_library_path));
  CopyText(settings.data_dir.c_str(), out->data_dir, sizeof(out->data_dir));
}

}  // extern "C"
