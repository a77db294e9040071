// The library's exports that the host calls, playing the managed scripts and
// Unity. They are looked up by name in the loaded library at start rather
// than linked, so that a library build that lacks some of them still runs a
// session: each missing one is named in the report and the steps that need
// it are left out.
#ifndef KAVRO_SIM_HOST_LIBRARY_API_H
#define KAVRO_SIM_HOST_LIBRARY_API_H

#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "unity_plugin_interfaces.h"

namespace kavro::simhost {

// The functions, by name, and two globals (loadXrSubsystems, m_map, as
// pointers to them); each has the type of its declaration in the library's
// public header.
#define KAVRO_SIM_LIBRARY_FUNCTIONS(F) \
  F(getJavaVm)                         \
  F(loadXrSubsystems)                  \
  F(m_map)                             \
  F(getVsyncData)                      \
  F(UnityPluginLoad)                   \
  F(UnityPluginUnload)                 \
  F(QVSUnity_initializeAndroid)        \
  F(setScreenParams)                   \
  F(getANativeWindow)                  \
  F(get_frustum)                       \
  F(setKeyEvent)                       \
  F(getHeadPoseRHS)                    \
  F(getHeadPosePysRHS)                 \
  F(getHeadPose)                       \
  F(getHistoryHeadPoseRHS)             \
  F(getHistoryHeadPosePysRHS)          \
  F(getHeadPoseOriginRHS)              \
  F(getHeadPoseOffsetRHS)              \
  F(getPhonePose)                      \
  F(recenterHeadPose)                  \
  F(closeHeadTracker)                  \
  F(closePhoneTracker)                 \
  F(closeGestureTracker)               \
  F(getSlamState)                      \
  F(getDebugInfo)                      \
  F(getGlassName)                      \
  F(getGlassTypeId)                    \
  F(getGlassSeed)                      \
  F(getGlassSn)                        \
  F(getGlassFirmwareVersion)           \
  F(getGlassProductId)                 \
  F(isUsbConnect)                      \
  F(setGlassBrightness)                \
  F(getGlassBrightness)                \
  F(getGlassCalFile)                   \
  F(getEzCalConfig)                    \
  F(getSDKType)                        \
  F(setPropertiesValue)                \
  F(getPropertiesValue)                \
  F(getTrackingHandNum)                \
  F(getTrackingGestureType)            \
  F(getTrackingHandPinchDistance)      \
  F(setOnUsbStatusUpdate)              \
  F(clearOnUsbStatusUpdate)            \
  F(setOnGlassBrightUpdate)            \
  F(clearOnGlassBrightUpdate)          \
  F(setOnSensorUpdate)                 \
  F(clearOnSensorUpdate)               \
  F(setOnRotationUpdate)               \
  F(clearOnRotationUpdate)             \
  F(setOnCameraDataUpdate)             \
  F(clearOnCameraDataUpdate)           \
  F(startCameraPreview)                \
  F(stopCameraPreview)                 \
  F(isPreviewing)                      \
  F(getPreviewDimen)                   \
  F(getFocalLength)                    \
  F(getPrincipalPoint)                 \
  F(getImageDimensions)                \
  F(getDistortion)                     \
  F(getCameraYPR)                      \
  F(getUpForwardInfluencePow)

struct LibraryApi {
#define KAVRO_SIM_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;
  KAVRO_SIM_LIBRARY_FUNCTIONS(KAVRO_SIM_DECLARE_FUNCTION)
#undef KAVRO_SIM_DECLARE_FUNCTION

  std::string path;                  // the library file
  std::vector<std::string> missing;  // names not exported
};

// Looks every function up in the library that holds JNI_OnLoad (the host
// links it, so it is loaded already).
bool ResolveLibrary(LibraryApi* api, std::string* error);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_LIBRARY_API_H
