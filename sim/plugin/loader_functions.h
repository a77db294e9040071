// The functions of the loader API map as this plug-in calls them: each
// identifier with the signature of the library function it stands for.
// The map holds plain addresses; LoaderFunction<Id> turns one back into a
// typed pointer, or null when the map lacks the identifier.
#ifndef KAVRO_SIM_PLUGIN_LOADER_FUNCTIONS_H
#define KAVRO_SIM_PLUGIN_LOADER_FUNCTIONS_H

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>

#include "kavroxr/loader_api_map.h"
#include "kavroxr/runtime_api.h"

namespace kavro::simplugin {

// The vsync record getVsyncData returns by value (24 bytes).
struct VsyncData {
  uint8_t reserved[8];
  double vsyncPeriodNs;
  double vsyncTimestampNs;
};
static_assert(sizeof(VsyncData) == 24, "VsyncData is 24 bytes");
static_assert(offsetof(VsyncData, vsyncPeriodNs) == 8, "period at 8");
static_assert(offsetof(VsyncData, vsyncTimestampNs) == 16, "time stamp at 16");

template <int Id>
struct LoaderSignature;
#define KAVRO_SIM_SIGNATURE(id, type) \
  template <>                         \
  struct LoaderSignature<QVS::id> {   \
    using Fn = type;                  \
  };
KAVRO_SIM_SIGNATURE(kIsZQTerrabox, bool (*)())
KAVRO_SIM_SIGNATURE(kGetJNIEnv, JNIEnv* (*)())
KAVRO_SIM_SIGNATURE(kGetJavaVM, JavaVM* (*)())
KAVRO_SIM_SIGNATURE(kGetJObject, jobject (*)())
KAVRO_SIM_SIGNATURE(kGetANativeWindow, void* (*)())
KAVRO_SIM_SIGNATURE(kGetHeadTrackingType, int32_t (*)())
KAVRO_SIM_SIGNATURE(kGetVsyncData, VsyncData (*)())
KAVRO_SIM_SIGNATURE(kGetYyOstConfig, void (*)(std::string*))
KAVRO_SIM_SIGNATURE(kGetZqOstConfig, void (*)(std::string*))
KAVRO_SIM_SIGNATURE(kGetGlassName, const char* (*)())
KAVRO_SIM_SIGNATURE(kIsUsbConnect, bool (*)())
KAVRO_SIM_SIGNATURE(kGetScreenParams, void (*)(int32_t*, int32_t*))
KAVRO_SIM_SIGNATURE(kOpenHeadTracker, void (*)())
KAVRO_SIM_SIGNATURE(kGetHeadPoseWithFlag, void (*)(int32_t, int64_t, Position3f*, Quaternion4f*))
KAVRO_SIM_SIGNATURE(kCloseHeadTracker, void (*)())
KAVRO_SIM_SIGNATURE(kOpenPhoneTracker, void (*)())
KAVRO_SIM_SIGNATURE(kGetPhonePose, void (*)(RuntimePose*))
KAVRO_SIM_SIGNATURE(kRecenterPhonePose, void (*)())
KAVRO_SIM_SIGNATURE(kClosePhoneTracker, void (*)())
KAVRO_SIM_SIGNATURE(kOpenGestureTracker, void (*)())
KAVRO_SIM_SIGNATURE(kCloseGestureTracker, void (*)())
KAVRO_SIM_SIGNATURE(kGetTrackingHandNum, int32_t (*)())
KAVRO_SIM_SIGNATURE(kGetTrackingHandLrHand, int32_t (*)(int32_t))
KAVRO_SIM_SIGNATURE(kGetTrackingHandPinchState, int32_t (*)(int32_t))
KAVRO_SIM_SIGNATURE(kGetTrackingHandPinchDistance, float (*)(int32_t))
KAVRO_SIM_SIGNATURE(kGetTrackingHandSkeletonNum, int32_t (*)())
KAVRO_SIM_SIGNATURE(kGetTrackingHandSkeletonCAM, void (*)(void*, int32_t))
KAVRO_SIM_SIGNATURE(kGetSDKType, const char* (*)())
KAVRO_SIM_SIGNATURE(kGetCurrentFrameTimeStamp, int64_t (*)())
KAVRO_SIM_SIGNATURE(kGetHistoryHeadPosePysRHS, void (*)(int64_t, Position3f*, Quaternion4f*))
#undef KAVRO_SIM_SIGNATURE

template <int Id>
typename LoaderSignature<Id>::Fn LoaderFunction(const QVS::LoaderApiMap& map) {
  const auto it = map.find(Id);
  if (it == map.end()) return nullptr;
  return reinterpret_cast<typename LoaderSignature<Id>::Fn>(it->second);
}

}  // namespace kavro::simplugin

#endif  // KAVRO_SIM_PLUGIN_LOADER_FUNCTIONS_H
