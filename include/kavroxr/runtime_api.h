// The binary contract between this library and an XR runtime library.
//
// For runtime authors: the runtime exports three C entry points (below), and
// during "getKavroXREnvironment2" writes the address of every operation it
// offers into the 83-slot RuntimeApi table, leaving the others null. The
// slot order and width are the memory layout and never change; the names are
// this library's names for the slots.
//
// The slot list is declared once, in KAVRO_RUNTIME_SLOTS. The table struct,
// the offset checks, the test runtimes and the library's forwarding code are
// all derived from it.
#ifndef KAVROXR_RUNTIME_API_H
#define KAVROXR_RUNTIME_API_H

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include "kavroxr/export.h"

KAVRO_EXTERN_C_BEGIN

/* Positions and orientations exactly as the runtime gives them. */
typedef struct Position3f {
  float x;
  float y;
  float z;
} Position3f;

/* x, y, z, w; the identity is (0, 0, 0, 1). */
typedef struct Quaternion4f {
  float x;
  float y;
  float z;
  float w;
} Quaternion4f;

/* The pose record of the pose slots (3, 7, 56, 66, 70, 81, 82). */
typedef struct RuntimePose {
  Quaternion4f orientation;
  Position3f position;
} RuntimePose;

/* The Java environment handed to the runtime in the environment call. The
 * runtime may keep the pointer: the record lives until the process ends. The
 * env belongs to the thread that initialised the library. */
typedef struct JavaEnvInfo {
  JavaVM* vm;
  JNIEnv* env;
  jobject context; /* global reference to the application context */
} JavaEnvInfo;

/* The runtime's description, zero-filled by the library before
 * "getKavroXRRuntimeInfo" fills it. */
typedef struct RuntimeInfo {
  uint8_t reserved[4]; /* not read by the library */
  char name[64];       /* NUL-terminated */
  char author[64];     /* NUL-terminated */
} RuntimeInfo;

/* Handlers the library registers through the registration slots. The runtime
 * calls them on threads of its own; the last argument is the user-data word
 * given at registration (always null). */
typedef void (*KavroUsbStatusHandler)(int32_t status, void* user_data);
typedef void (*KavroGlassBrightHandler)(int32_t brightness, void* user_data);
typedef void (*KavroSensorHandler)(void* a, void* b, void* c, void* d, void* user_data);
typedef void (*KavroRotationHandler)(void* a, void* b, void* c, void* user_data);
typedef void (*KavroCameraDataHandler)(uint8_t* frame, uint32_t size, uint16_t width,
                                       uint16_t height, int64_t value, void* user_data);

/* The slot list: SLOT(index, name, result, (parameter types)) for every slot
 * the library calls, RESERVED(index, name) for the five it never touches
 * (they keep their place so that every later slot keeps its offset). */
#define KAVRO_RUNTIME_SLOTS(SLOT, RESERVED)                                            \
  SLOT(0, setOnUsbStatusUpdate, void, (KavroUsbStatusHandler, void*))                  \
  SLOT(1, openHeadTracker, void, (void))                                               \
  SLOT(2, closeHeadTracker, void, (void))                                              \
  SLOT(3, getHeadPose, int32_t, (int64_t, RuntimePose*))                               \
  SLOT(4, recenterHeadPose, void, (int32_t))                                           \
  SLOT(5, openPhoneTracker, void, (void))                                              \
  SLOT(6, closePhoneTracker, void, (void))                                             \
  SLOT(7, getPhonePose, int32_t, (int64_t, RuntimePose*))                              \
  SLOT(8, recenterPhonePose, void, (int32_t))                                          \
  SLOT(9, setUseDsp, void, (int32_t))                                                  \
  SLOT(10, setUseFishEyeDistort, void, (int32_t))                                      \
  SLOT(11, openGestureTracker, void, (void))                                           \
  SLOT(12, closeGestureTracker, void, (void))                                          \
  SLOT(13, prepareTrackingHandNum, void, (void))                                       \
  SLOT(14, getTrackingHandNum, int32_t, (void))                                        \
  SLOT(15, getTrackingHandLrHand, int32_t, (int32_t))                                  \
  SLOT(16, getTrackingHandOrientation, int32_t, (int32_t))                             \
  SLOT(17, getTrackingGestureType, int32_t, (int32_t))                                 \
  SLOT(18, getTrackingHandCombineGestureType, int32_t, (int32_t))                      \
  SLOT(19, getTrackingHandPinchState, int32_t, (int32_t))                              \
  SLOT(20, getTrackingHandPinchDistance, float, (int32_t))                             \
  SLOT(21, getTrackingHandVertsNum, int32_t, (void))                                   \
  SLOT(22, getTrackingHandSkeletonNum, int32_t, (void))                                \
  SLOT(23, getTrackingHandVertsNDC, void, (int32_t, void*))                            \
  SLOT(24, getTrackingHandVertsCAM, void, (int32_t, void*))                            \
  SLOT(25, getTrackingHandSkeletonNDC, void, (int32_t, void*))                         \
  SLOT(26, getTrackingHandSkeletonCAM, void, (int32_t, void*))                         \
  SLOT(27, getTrackingHandRootRotation, void, (int32_t, void*))                        \
  SLOT(28, getTrackingHandRootRotationEuler, void, (int32_t, void*))                   \
  SLOT(29, getTrackingHandRootRotationAxisCAM, void, (int32_t, void*))                 \
  SLOT(30, getTrackingHandStableAnchorPoint, void, (int32_t, void*))                   \
  RESERVED(31, reserved31)                                                             \
  SLOT(32, setOnSensorUpdate, void, (KavroSensorHandler, KavroRotationHandler, void*)) \
  SLOT(33, clearOnSensorUpdate, void, (void))                                          \
  RESERVED(34, reserved34)                                                             \
  SLOT(35, getConfigByName, int32_t, (const char*, char*, int32_t))                    \
  SLOT(36, startCameraPreview, void, (void))                                           \
  SLOT(37, stopCameraPreview, void, (void))                                            \
  SLOT(38, setOnCameraDataUpdate, void, (KavroCameraDataHandler, void*))               \
  SLOT(39, getPreviewDimen, void, (uint16_t*, uint16_t*))                              \
  SLOT(40, isPreviewing, int32_t, (void))                                              \
  SLOT(41, getVsyncData, int64_t, (void))                                              \
  SLOT(42, getGlassTypeId, int32_t, (char*, int32_t))                                  \
  SLOT(43, getGlassSeed, int32_t, (char*, int32_t))                                    \
  SLOT(44, getGlassSn, int32_t, (char*, int32_t))                                      \
  SLOT(45, setGlassBrightness, void, (int32_t))                                        \
  SLOT(46, getGlassBrightness, int32_t, (void))                                        \
  SLOT(47, isUsbConnect, int32_t, (void))                                              \
  SLOT(48, getGlassProductId, int32_t, (void))                                         \
  SLOT(49, getGlassName, int32_t, (char*, int32_t))                                    \
  SLOT(50, getGlassFirmwareVersion, int32_t, (char*, int32_t))                         \
  SLOT(51, getSlamState, int32_t, (void))                                              \
  SLOT(52, getDebugInfo, int32_t, (char*, int32_t))                                    \
  SLOT(53, getCurrentFrameTimeStamp, int64_t, (void))                                  \
  SLOT(54, setMaxHandNum, void, (int32_t))                                             \
  SLOT(55, getTrackingHandSkeletonRotationAll, void, (int32_t, int32_t, void*))        \
  SLOT(56, getHistoryHeadPosePysRHS, int32_t, (int64_t, RuntimePose*))                 \
  SLOT(57, getFocalLength, void, (void*))                                              \
  SLOT(58, getPrincipalPoint, void, (void*))                                           \
  SLOT(59, getImageDimensions, void, (void*))                                          \
  SLOT(60, getDistortion, void, (void*))                                               \
  SLOT(61, setHeadTrackingType, void, (int32_t))                                       \
  RESERVED(62, reserved62)                                                             \
  SLOT(63, setGestureLogLevel, void, (const char*))                                    \
  RESERVED(64, reserved64)                                                             \
  RESERVED(65, reserved65)                                                             \
  SLOT(66, getHistoryHeadPoseRHS, int32_t, (int64_t, RuntimePose*))                    \
  SLOT(67, setSlamCoordinateSystem, void, (int32_t))                                   \
  SLOT(68, getCameraYPR, void, (void*))                                                \
  SLOT(69, getUpForwardInfluencePow, float, (void))                                    \
  SLOT(70, getHeadPosePys, int32_t, (int64_t, RuntimePose*))                           \
  SLOT(71, setUseSkeletonAdjustor, void, (int32_t, int32_t))                           \
  SLOT(72, setPinchSensitivity, void, (float, float))                                  \
  SLOT(73, getTrackingHandVertsCAM_GLAxis, void, (int32_t, void*))                     \
  SLOT(74, getTrackingHandSkeletonCAM_GLAxis, void, (int32_t, void*))                  \
  SLOT(75, getTrackingHandRootRotation_GLAxis, void, (int32_t, void*))                 \
  SLOT(76, getTrackingHandRootRotationEuler_GLAxis, void, (int32_t, void*))            \
  SLOT(77, getTrackingHandRootRotationAxisCAM_GLAxis, void, (int32_t, void*))          \
  SLOT(78, getTrackingHandSkeletonRotationAll_GLAxis, void, (int32_t, int32_t, void*)) \
  SLOT(79, setOnGlassBrightUpdate, void, (KavroGlassBrightHandler, void*))             \
  SLOT(80, clearOnGlassBrightUpdate, void, (void))                                     \
  SLOT(81, getHeadPoseOriginRHS, int32_t, (int64_t, RuntimePose*))                     \
  SLOT(82, getHeadPoseOffsetRHS, void, (RuntimePose*))

#define KAVRO_RUNTIME_SLOT_COUNT 83

/* Slot indices by name: KAVRO_SLOT_getHeadPose is 3. */
enum KavroRuntimeSlot {
#define KAVRO_SLOT_INDEX_(index, name, ...) KAVRO_SLOT_##name = index,
#define KAVRO_RESERVED_INDEX_(index, name) KAVRO_SLOT_##name = index,
  KAVRO_RUNTIME_SLOTS(KAVRO_SLOT_INDEX_, KAVRO_RESERVED_INDEX_)
#undef KAVRO_SLOT_INDEX_
#undef KAVRO_RESERVED_INDEX_
};

/* The runtime API table: 83 consecutive 8-byte slots, no header. A null slot
 * is empty: the runtime does not offer that operation. */
typedef struct RuntimeApi {
#define KAVRO_DECLARE_SLOT_(index, name, result, params) result(*name) params;
#define KAVRO_DECLARE_RESERVED_(index, name) void* name;
  KAVRO_RUNTIME_SLOTS(KAVRO_DECLARE_SLOT_, KAVRO_DECLARE_RESERVED_)
#undef KAVRO_DECLARE_SLOT_
#undef KAVRO_DECLARE_RESERVED_
} RuntimeApi;

/* The runtime's three entry points, resolved by name. */
typedef int32_t (*KavroGetApiVersionFn)(void);            /* "getKavroXRAPIVersion" */
typedef void (*KavroGetRuntimeInfoFn)(RuntimeInfo* info); /* "getKavroXRRuntimeInfo" */
typedef void (*KavroGetEnvironmentFn)(RuntimeApi* table, JavaEnvInfo* java_env, int32_t a,
                                      int32_t b); /* "getKavroXREnvironment2", called (…, 1, 12) */

KAVRO_EXTERN_C_END

/* The layout is the contract: check it wherever this header is compiled. */
#ifdef __cplusplus
#define KAVRO_STATIC_ASSERT_(cond, msg) static_assert(cond, msg)
#else
#define KAVRO_STATIC_ASSERT_(cond, msg) _Static_assert(cond, msg)
#endif
KAVRO_STATIC_ASSERT_(sizeof(void*) == 8, "the runtime contract is for 64-bit processes");
KAVRO_STATIC_ASSERT_(sizeof(Position3f) == 12, "Position3f is three floats");
KAVRO_STATIC_ASSERT_(sizeof(Quaternion4f) == 16, "Quaternion4f is four floats");
KAVRO_STATIC_ASSERT_(sizeof(RuntimePose) == 28, "RuntimePose is 28 bytes");
KAVRO_STATIC_ASSERT_(offsetof(RuntimePose, orientation) == 0, "orientation at 0");
KAVRO_STATIC_ASSERT_(offsetof(RuntimePose, position) == 16, "position at 16");
KAVRO_STATIC_ASSERT_(sizeof(JavaEnvInfo) == 24, "JavaEnvInfo is 24 bytes");
KAVRO_STATIC_ASSERT_(offsetof(JavaEnvInfo, vm) == 0, "vm at 0");
KAVRO_STATIC_ASSERT_(offsetof(JavaEnvInfo, env) == 8, "env at 8");
KAVRO_STATIC_ASSERT_(offsetof(JavaEnvInfo, context) == 16, "context at 16");
KAVRO_STATIC_ASSERT_(sizeof(RuntimeInfo) == 132, "RuntimeInfo is 132 bytes");
KAVRO_STATIC_ASSERT_(offsetof(RuntimeInfo, name) == 4, "name at 4");
KAVRO_STATIC_ASSERT_(offsetof(RuntimeInfo, author) == 68, "author at 68");
KAVRO_STATIC_ASSERT_(sizeof(RuntimeApi) == 8 * KAVRO_RUNTIME_SLOT_COUNT, "83 slots, 664 bytes");
#define KAVRO_CHECK_SLOT_(index, name, ...) \
  KAVRO_STATIC_ASSERT_(offsetof(RuntimeApi, name) == 8 * (index), "slot " #name " moved");
#define KAVRO_CHECK_RESERVED_(index, name) KAVRO_CHECK_SLOT_(index, name)
KAVRO_RUNTIME_SLOTS(KAVRO_CHECK_SLOT_, KAVRO_CHECK_RESERVED_)
#undef KAVRO_CHECK_SLOT_
#undef KAVRO_CHECK_RESERVED_

#endif  // KAVROXR_RUNTIME_API_H
