// The loader API map handed to the native XR plug-in.
//
// For XR plug-in authors: "LoadXrSubsystems" receives Unity's interface
// registry and a pointer to a std::map<int, void*> from these identifiers to
// functions of libGfxPluginKavroXRLoader.so, whose signatures are those of
// the same-named exports in kavroxr/loader_api.h. Both libraries must link the
// same shared C++ runtime (libc++_shared.so on Android) for the map to have
// one layout on both sides. Identifiers 28, 29, 30, 32 and 35 have no entry.
#ifndef KAVROXR_LOADER_API_MAP_H
#define KAVROXR_LOADER_API_MAP_H

#ifdef __cplusplus
#include <map>

namespace QVS {

enum LoaderApiMapping {
  kIsZQTerrabox = 0,
  kGetJNIEnv = 1,
  kGetJavaVM = 2,
  kGetJObject = 3,
  kGetANativeWindow = 4,
  kGetHeadTrackingType = 5,
  kGetVsyncData = 6,
  kGetYyOstConfig = 7,
  kGetZqOstConfig = 8,
  kGetGlassName = 9,
  kIsUsbConnect = 10,
  kGetScreenParams = 11,
  kOpenHeadTracker = 12,
  kGetHeadPoseWithFlag = 13,
  kCloseHeadTracker = 14,
  kOpenPhoneTracker = 15,
  kGetPhonePose = 16,
  kRecenterPhonePose = 17,
  kClosePhoneTracker = 18,
  kOpenGestureTracker = 19,
  kCloseGestureTracker = 20,
  kGetTrackingHandNum = 21,
  kGetTrackingHandLrHand = 22,
  kGetTrackingHandOrientation = 23,
  kGetTrackingGestureType = 24,
  kGetTrackingHandCombineGestureType = 25,
  kGetTrackingHandPinchState = 26,
  kGetTrackingHandPinchDistance = 27,
  kGetTrackingHandSkeletonNum = 31,
  kGetTrackingHandSkeletonCAM = 33,
  kGetTrackingHandRootRotation = 34,
  kGetTrackingHandRootRotationAxisCAM = 36,
  kGetTrackingHandStableAnchorPoint = 37,
  kSetUseDsp = 38,
  kSetUseFishEyeDistort = 39,
  kSetMaxHandNum = 40,
  kGetTrackingHandSkeletonRotationAll = 41,
  kGetSDKType = 42,
  kGetCurrentFrameTimeStamp = 43,
  kGetHistoryHeadPosePysRHS = 44,
};

// The map's type as both sides see it.
using LoaderApiMap = std::map<int, void*>;

}  // namespace QVS
#endif

#endif  // KAVROXR_LOADER_API_MAP_H
