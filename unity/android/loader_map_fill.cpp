#include "unity/android/loader_map_fill.h"

#include "kavroxr/api/unity_plugin.h"
#include "kavroxr/loader_api.h"

// Constructed empty while the library is loaded and destroyed at process
// exit; the XR plug-in holds a pointer to it in between.
KAVRO_EXPORT QVS::LoaderApiMap m_map;

namespace kavro {
namespace {

template <typename Fn>
void* Address(Fn* function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace

void FillLoaderApiMap(QVS::LoaderApiMap& map) {
  struct Entry {
    QVS::LoaderApiMapping id;
    void* function;
  };
  // The order in which the entries have always been inserted.
  const Entry entries[] = {
      {QVS::kIsZQTerrabox, Address(&isZQTerrabox)},
      {QVS::kGetJNIEnv, Address(&getJNIEnv)},
      {QVS::kGetJavaVM, Address(&getJavaVM)},
      {QVS::kGetJObject, Address(&getJObject)},
      {QVS::kGetANativeWindow, Address(&getANativeWindow)},
      {QVS::kGetHeadTrackingType, Address(&getHeadTrackingType)},
      {QVS::kGetVsyncData, Address(&getVsyncData)},
      {QVS::kGetYyOstConfig, Address(&getYyOstConfig)},
      {QVS::kGetZqOstConfig, Address(&getZqOstConfig)},
      {QVS::kGetGlassName, Address(&getGlassName)},
      {QVS::kIsUsbConnect, Address(&isUsbConnect)},
      {QVS::kGetScreenParams, Address(&getScreenParams)},
      {QVS::kOpenHeadTracker, Address(&openHeadTracker)},
      {QVS::kGetHeadPoseWithFlag, Address(&getHeadPoseWithFlag)},
      {QVS::kCloseHeadTracker, Address(&closeHeadTracker)},
      {QVS::kOpenPhoneTracker, Address(&openPhoneTracker)},
      {QVS::kGetPhonePose, Address(&getPhonePose)},
      {QVS::kRecenterPhonePose, Address(&recenterPhonePose)},
      {QVS::kClosePhoneTracker, Address(&closePhoneTracker)},
      {QVS::kOpenGestureTracker, Address(&openGestureTracker)},
      {QVS::kCloseGestureTracker, Address(&closeGestureTracker)},
      {QVS::kGetTrackingHandNum, Address(&getTrackingHandNum)},
      {QVS::kGetTrackingHandLrHand, Address(&getTrackingHandLrHand)},
      {QVS::kGetTrackingHandSkeletonNum, Address(&getTrackingHandSkeletonNum)},
      {QVS::kGetTrackingHandSkeletonCAM, Address(&getTrackingHandSkeletonCAM)},
      {QVS::kGetTrackingHandRootRotationAxisCAM, Address(&getTrackingHandRootRotationAxisCAM)},
      {QVS::kGetTrackingHandRootRotation, Address(&getTrackingHandRootRotation)},
      {QVS::kGetTrackingHandSkeletonRotationAll, Address(&getTrackingHandSkeletonRotationAll)},
      {QVS::kGetTrackingHandPinchState, Address(&getTrackingHandPinchState)},
      {QVS::kGetTrackingHandPinchDistance, Address(&getTrackingHandPinchDistance)},
      {QVS::kGetTrackingHandStableAnchorPoint, Address(&getTrackingHandStableAnchorPoint)},
      {QVS::kSetUseDsp, Address(&setUseDsp)},
      {QVS::kSetUseFishEyeDistort, Address(&setUseFishEyeDistort)},
      {QVS::kSetMaxHandNum, Address(&setMaxHandNum)},
      {QVS::kGetTrackingGestureType, Address(&getTrackingGestureType)},
      {QVS::kGetTrackingHandOrientation, Address(&getTrackingHandOrientation)},
      {QVS::kGetTrackingHandCombineGestureType, Address(&getTrackingHandCombineGestureType)},
      {QVS::kGetSDKType, Address(&getSDKType)},
      {QVS::kGetCurrentFrameTimeStamp, Address(&getCurrentFrameTimeStamp)},
      {QVS::kGetHistoryHeadPosePysRHS, Address(&getHistoryHeadPosePysRHS)},
  };
  // try_emplace leaves a present entry untouched and allocates nothing for
  // it, so a later fill does not write to the map the plug-in is reading.
  static_assert(sizeof(entries) / sizeof(entries[0]) == 40, "the map has forty entries");
  for (const Entry& entry : entries) map.try_emplace(entry.id, entry.function);
}

}  // namespace kavro
