// The managed callbacks a Unity script registers: they count every event by
// kind and keep a copy of the last camera frame of each delivery form. They
// run on the runtime's threads, inside the library's handlers.
#ifndef KAVRO_SIM_HOST_MANAGED_CALLBACKS_H
#define KAVRO_SIM_HOST_MANAGED_CALLBACKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "kavroxr/api/camera.h"
#include "kavroxr/loader_api.h"

namespace kavro::simhost {

// The library's delivery forms, by the values setOnCameraDataUpdate takes.
enum class CameraForm : uint8_t {
  kArgb = KAVRO_CAMERA_DATA_ARGB,
  kNv21 = KAVRO_CAMERA_DATA_NV21,
  kDirect = KAVRO_CAMERA_DATA_DIRECT,
};
inline constexpr int kCameraForms = 3;
// The form's place in the per-form arrays below, in the forms' order.
inline int CameraFormIndex(CameraForm form) {
  return static_cast<int>(form) - KAVRO_CAMERA_DATA_ARGB;
}
const char* CameraFormName(CameraForm form);

struct CameraFrameCopy {
  std::vector<uint8_t> bytes;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t size = 0;
  int64_t value = 0;
};

struct EventCounts {
  int64_t usb = 0;
  int64_t usb_connected = 0;  // of them, with connected = true
  int64_t brightness = 0;
  int32_t last_brightness = -1;
  int64_t sensor = 0;
  int64_t rotation = 0;
  int64_t camera[kCameraForms] = {0, 0, 0};
  int64_t camera_bad_size[kCameraForms] = {0, 0, 0};
};

class ManagedCallbacks {
 public:
  static void OnUsb(bool connected);
  static void OnBright(int32_t brightness);
  static void OnSensor(void* a, void* b, void* c, void* d);
  static void OnRotation(void* a, void* b, void* c);
  static void OnCamera(uint8_t* frame, uint32_t size, int32_t width, int32_t height, int64_t value);

  // The form the camera callback is registered for now; frames are counted
  // under it.
  static void SetCameraForm(CameraForm form);
  static EventCounts Counts();
  // The last frame delivered in this form (empty bytes when none).
  static CameraFrameCopy LastFrame(CameraForm form);
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_MANAGED_CALLBACKS_H
