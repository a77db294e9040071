// Camera preview control and camera parameters, forwarded to the runtime.
// Each function logs its name before it looks at its slot; an empty slot (or
// no table) gives the documented default.
#include <cstdint>

#include "base/log.h"
#include "kavroxr/api/camera.h"
#include "kavroxr/runtime_api.h"
#include "loader/slot_call.h"

namespace rt = kavro::rt;

extern "C" {

void startCameraPreview(void) {
  KAVRO_LOGI("startCameraPreview");
  rt::Call<&RuntimeApi::startCameraPreview>();
}

void stopCameraPreview(void) {
  KAVRO_LOGI("stopCameraPreview");
  rt::Call<&RuntimeApi::stopCameraPreview>();
}

bool isPreviewing(void) {
  const auto slot = rt::Get<&RuntimeApi::isPreviewing>();
  return slot != nullptr && rt::IsTrue(slot());
}

void getPreviewDimen(int32_t* dimen) {
  KAVRO_LOGI("getPreviewDimen");
  const auto slot = rt::Get<&RuntimeApi::getPreviewDimen>();
  if (slot == nullptr) return;
  // The runtime writes 16-bit values; zero stands when it writes nothing.
  uint16_t width_height[2] = {0, 0};
  slot(&width_height[0], &width_height[1]);
  KAVRO_LOGI("width-%d,height-%d", width_height[0], width_height[1]);
  if (dimen == nullptr) return;
  dimen[0] = width_height[0];
  dimen[1] = width_height[1];
}

// The runtime fills the caller's buffer; the library neither reads it nor
// knows its size.
void getFocalLength(void* out) {
  KAVRO_LOGI("getFocalLength");
  rt::Call<&RuntimeApi::getFocalLength>(out);
}

void getPrincipalPoint(void* out) {
  KAVRO_LOGI("getPrincipalPoint");
  rt::Call<&RuntimeApi::getPrincipalPoint>(out);
}

void getImageDimensions(void* out) {
  KAVRO_LOGI("getImageDimensions");
  rt::Call<&RuntimeApi::getImageDimensions>(out);
}

void getDistortion(void* out) {
  KAVRO_LOGI("getDistortion");
  rt::Call<&RuntimeApi::getDistortion>(out);
}

void getCameraYPR(void* out) {
  KAVRO_LOGI("getCameraYPR");
  rt::Call<&RuntimeApi::getCameraYPR>(out);
}

float getUpForwardInfluencePow(void) {
  KAVRO_LOGI("getUpForwardInfluencePow");
  const auto slot = rt::Get<&RuntimeApi::getUpForwardInfluencePow>();
  return slot != nullptr ? slot() : 0.0f;
}

}  // extern "C"
