// The functions of the loader API map as this plug-in calls them: each
// identifier with the signature of the library function it stands for.
// The map holds plain addresses; LoaderFunction<Id> turns one back into a
// typed pointer, or null when the map lacks the identifier.
#ifndef KAVRO_SIM_PLUGIN_LOADER_FUNCTIONS_H
#define KAVRO_SIM_PLUGIN_LOADER_FUNCTIONS_H

#include <map>

#include "kavroxr/loader_api.h"
#include "kavroxr/loader_api_map.h"

namespace kavro::simplugin {

template <int Id>
struct LoaderSignature;
// Each identifier has the type of the library function it names, taken from
// the library's public header: the plug-in compiles against the
// declarations but never links the library.
#define KAVRO_SIM_SIGNATURE(id, function) \
  template <>                             \
  struct LoaderSignature<QVS::id> {       \
    using Fn = decltype(&::function);     \
  };
KAVRO_SIM_SIGNATURE(kIsZQTerrabox, isZQTerrabox)
KAVRO_SIM_SIGNATURE(kGetJNIEnv, getJNIEnv)
KAVRO_SIM_SIGNATURE(kGetJavaVM, getJavaVM)
KAVRO_SIM_SIGNATURE(kGetJObject, getJObject)
KAVRO_SIM_SIGNATURE(kGetANativeWindow, getANativeWindow)
KAVRO_SIM_SIGNATURE(kGetHeadTrackingType, getHeadTrackingType)
KAVRO_SIM_SIGNATURE(kGetVsyncData, getVsyncData)
KAVRO_SIM_SIGNATURE(kGetYyOstConfig, getYyOstConfig)
KAVRO_SIM_SIGNATURE(kGetZqOstConfig, getZqOstConfig)
KAVRO_SIM_SIGNATURE(kGetGlassName, getGlassName)
KAVRO_SIM_SIGNATURE(kIsUsbConnect, isUsbConnect)
KAVRO_SIM_SIGNATURE(kGetScreenParams, getScreenParams)
KAVRO_SIM_SIGNATURE(kOpenHeadTracker, openHeadTracker)
KAVRO_SIM_SIGNATURE(kGetHeadPoseWithFlag, getHeadPoseWithFlag)
KAVRO_SIM_SIGNATURE(kCloseHeadTracker, closeHeadTracker)
KAVRO_SIM_SIGNATURE(kOpenPhoneTracker, openPhoneTracker)
KAVRO_SIM_SIGNATURE(kGetPhonePose, getPhonePose)
KAVRO_SIM_SIGNATURE(kRecenterPhonePose, recenterPhonePose)
KAVRO_SIM_SIGNATURE(kClosePhoneTracker, closePhoneTracker)
KAVRO_SIM_SIGNATURE(kOpenGestureTracker, openGestureTracker)
KAVRO_SIM_SIGNATURE(kCloseGestureTracker, closeGestureTracker)
KAVRO_SIM_SIGNATURE(kGetTrackingHandNum, getTrackingHandNum)
KAVRO_SIM_SIGNATURE(kGetTrackingHandLrHand, getTrackingHandLrHand)
KAVRO_SIM_SIGNATURE(kGetTrackingHandPinchState, getTrackingHandPinchState)
KAVRO_SIM_SIGNATURE(kGetTrackingHandPinchDistance, getTrackingHandPinchDistance)
KAVRO_SIM_SIGNATURE(kGetTrackingHandSkeletonNum, getTrackingHandSkeletonNum)
KAVRO_SIM_SIGNATURE(kGetTrackingHandSkeletonCAM, getTrackingHandSkeletonCAM)
KAVRO_SIM_SIGNATURE(kGetSDKType, getSDKType)
KAVRO_SIM_SIGNATURE(kGetCurrentFrameTimeStamp, getCurrentFrameTimeStamp)
KAVRO_SIM_SIGNATURE(kGetHistoryHeadPosePysRHS, getHistoryHeadPosePysRHS)
#undef KAVRO_SIM_SIGNATURE

template <int Id>
typename LoaderSignature<Id>::Fn LoaderFunction(const QVS::LoaderApiMap& map) {
  const auto it = map.find(Id);
  if (it == map.end()) return nullptr;
  return reinterpret_cast<typename LoaderSignature<Id>::Fn>(it->second);
}

}  // namespace kavro::simplugin

#endif  // KAVRO_SIM_PLUGIN_LOADER_FUNCTIONS_H
