// The library's exports that the host calls, playing the managed scripts and
// Unity, with the signatures the library documents. They are looked up by
// name in the loaded library at start, so a library that lacks some of them
// still runs a session: each missing one is named in the report and the
// steps that need it are left out.
#ifndef KAVRO_SIM_HOST_LIBRARY_API_H
#define KAVRO_SIM_HOST_LIBRARY_API_H

#include <jni.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "unity_plugin_interfaces.h"

namespace kavro::simhost {

// Managed callbacks, as a Unity script registers them.
using UsbCallback = void (*)(bool connected);
using BrightCallback = void (*)(int32_t brightness);
using SensorCallback = void (*)(void* a, void* b, void* c, void* d);
using RotationCallback = void (*)(void* a, void* b, void* c);
using CameraCallback = void (*)(uint8_t* frame, uint32_t size, int32_t width, int32_t height,
                                int64_t value);

// LIBRARY_FUNCTION(name, result, (parameters))
#define KAVRO_SIM_LIBRARY_FUNCTIONS(F)                                       \
  F(getJavaVm, JavaVM*, ())                                                  \
  F(UnityPluginLoad, void, (IUnityInterfaces*))                              \
  F(UnityPluginUnload, void, ())                                             \
  F(QVSUnity_initializeAndroid, void, (jobject))                             \
  F(setScreenParams, void, (int32_t, int32_t))                               \
  F(getANativeWindow, void*, ())                                             \
  F(get_frustum, bool, (void*, void*))                                       \
  F(setKeyEvent, void, (int32_t, int32_t))                                   \
  F(getHeadPoseRHS, int64_t, (Position3f*, Quaternion4f*))                   \
  F(getHeadPosePysRHS, int64_t, (Position3f*, Quaternion4f*))                \
  F(getHeadPose, void, (int64_t, Position3f*, Quaternion4f*))                \
  F(recenterHeadPose, void, ())                                              \
  F(getSlamState, int32_t, ())                                               \
  F(getDebugInfo, const char*, ())                                           \
  F(getGlassName, const char*, ())                                           \
  F(getGlassTypeId, const char*, ())                                         \
  F(getGlassSeed, const char*, ())                                           \
  F(getGlassSn, const char*, ())                                             \
  F(getGlassFirmwareVersion, const char*, ())                                \
  F(getGlassProductId, int32_t, ())                                          \
  F(isUsbConnect, bool, ())                                                  \
  F(setGlassBrightness, void, (int32_t))                                     \
  F(getGlassBrightness, int32_t, ())                                         \
  F(getGlassCalFile, const char*, ())                                        \
  F(getEzCalConfig, void, (std::string*))                                    \
  F(getSDKType, const char*, ())                                             \
  F(setPropertiesValue, void, (const char*, const char*))                    \
  F(getPropertiesValue, const char*, (const char*))                          \
  F(getTrackingHandNum, int32_t, ())                                         \
  F(getTrackingGestureType, int32_t, (int32_t))                              \
  F(getTrackingHandPinchDistance, float, (int32_t))                          \
  F(setOnUsbStatusUpdate, void, (UsbCallback))                               \
  F(clearOnUsbStatusUpdate, void, ())                                        \
  F(setOnGlassBrightUpdate, void, (BrightCallback))                          \
  F(clearOnGlassBrightUpdate, void, ())                                      \
  F(setOnSensorUpdate, void, (SensorCallback))                               \
  F(clearOnSensorUpdate, void, ())                                           \
  F(setOnRotationUpdate, void, (RotationCallback))                           \
  F(clearOnRotationUpdate, void, ())                                         \
  F(setOnCameraDataUpdate, void, (CameraCallback, uint8_t))                  \
  F(clearOnCameraDataUpdate, void, ())                                       \
  F(startCameraPreview, void, ())                                            \
  F(stopCameraPreview, void, ())                                             \
  F(isPreviewing, bool, ())                                                  \
  F(getPreviewDimen, void, (int32_t*))                                       \
  F(getFocalLength, void, (void*))                                           \
  F(getPrincipalPoint, void, (void*))                                        \
  F(getImageDimensions, void, (void*))                                       \
  F(getDistortion, void, (void*))                                            \
  F(getCameraYPR, void, (void*))                                             \
  F(getUpForwardInfluencePow, float, ())

// Holds one function pointer per entry of the list above, each member named exactly like its
// export, so a call reads api.getSlamState() as if the library were linked directly. Every pointer
// starts out null, and one that is never filled in stays null. Calling through it would be
// undefined behaviour, so code that uses a member has to test it first, for instance if
// (api.getSlamState != nullptr). Because of these defaults a fresh LibraryApi can be tested in the
// same way before ResolveLibrary has run.
struct LibraryApi {
// Turns one list entry into a member declaration: F(get_frustum, bool, (void*, void*)) becomes
// bool(*get_frustum) (void*, void*) = nullptr; and an entry with () gets an empty parameter list.
// The parameters carry their own parentheses because the preprocessor would otherwise split them
// at the commas and pass too many arguments. The result is written in front of (*name), so const
// char* works as it stands, while a function that returns a function pointer would need an alias
// first, like the callback types above. The semicolon belongs to the macro, which is why the
// entries have no separator.
#define KAVRO_SIM_DECLARE_FUNCTION(name, result, params) result(*name) params = nullptr;
  // The list macro takes the name of another macro and applies it to each entry, so a new F line
  // is enough to add a member here, and other code can expand the same list for its own purpose
  // without a second copy of the names. Nothing checks a signature against the library: a lookup
  // by name yields a bare address, so a wrong type in the list still compiles and goes wrong only
  // at the call. getEzCalConfig also passes a std::string*, so host and library must use the same
  // C++ standard library layout.
  KAVRO_SIM_LIBRARY_FUNCTIONS(KAVRO_SIM_DECLARE_FUNCTION)
#undef KAVRO_SIM_DECLARE_FUNCTION

  std::string path;                  // the library file
  // Empty when every listed function was found. The strings are the vector's own copies, so they
  // can be kept for the report apart from the pointers.
  std::vector<std::string> missing;  // names not exported
};

// Looks every function up in the library that holds JNI_OnLoad (the host
// links it, so it is loaded already).
bool ResolveLibrary(LibraryApi* api, std::string* error);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_LIBRARY_API_H
