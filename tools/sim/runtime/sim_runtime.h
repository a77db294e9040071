// Inside the simulated XR runtime: the pieces each source file contributes
// to the runtime API table, the settings, the clock and the log.
//
// Each area fills its own slots (FillXxx); runtime_entry.cpp calls them all
// during the environment call. State that handlers and threads share lives
// in heap objects that are never freed, so that a process exiting while a
// runtime thread still runs never sees them destroyed.
#ifndef KAVRO_SIM_RUNTIME_SIM_RUNTIME_H
#define KAVRO_SIM_RUNTIME_SIM_RUNTIME_H

#include <android/log.h>
#include <stdint.h>

#include <string>

#include "kavroxr/runtime_api.h"
#include "tools/sim/common/boot_clock.h"
#include "tools/sim/common/scripted_motion.h"

#define SIMRT_EXPORT __attribute__((visibility("default")))

#define SIMRT_LOGI(...) __android_log_print(ANDROID_LOG_INFO, ::kavro::simrt::kLogTag, __VA_ARGS__)
#define SIMRT_LOGW(...) __android_log_print(ANDROID_LOG_WARN, ::kavro::simrt::kLogTag, __VA_ARGS__)

namespace kavro::simrt {

// The scripted motion and its pose types.
using namespace ::kavro::sim;

inline constexpr const char kLogTag[] = "QvsSimRuntime";

struct Settings {
  int32_t refresh_hz = 60;
  uint16_t camera_width = 640;
  uint16_t camera_height = 480;
  std::string data_dir;
};

// Read from the environment at each environment call; invalid values are
// logged and replaced by the defaults.
void LoadSettings();
const Settings& CurrentSettings();

// Rotation helpers on the scripted poses.
MotionPose Compose(const MotionPose& reference_inverse, const MotionPose& pose);
MotionPose Inverse(const MotionPose& pose);
void WritePose(const MotionPose& pose, RuntimePose* out);

// Text into a runtime-facing buffer of the given capacity: NUL-terminated,
// cut to fit; returns the number of characters written (without the NUL).
int32_t CopyText(const char* text, char* buffer, int32_t capacity);

// Table filling, one function per area.
void FillHeadTracking(RuntimeApi* table);
void FillVsync(RuntimeApi* table);
void FillCamera(RuntimeApi* table);
void FillHandTracking(RuntimeApi* table);
void FillGlassDevice(RuntimeApi* table);
void FillEventStreams(RuntimeApi* table);

// Start of the session's clocks and device state at the environment call.
void StartVsync(int32_t refresh_hz);
void ConnectGlasses();

// Counters for the statistics entry point.
int64_t CameraFramesSent();
int64_t SensorEventsSent();
int64_t RotationEventsSent();
int64_t UsbEventsSent();
int64_t BrightnessEventsSent();
int64_t VsyncsSkipped();

// Posting of the USB and brightness events, delivered on the event thread.
void PostBrightnessEvent(int32_t brightness);

}  // namespace kavro::simrt

#endif  // KAVRO_SIM_RUNTIME_SIM_RUNTIME_H
