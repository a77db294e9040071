// The binary contract between libGfxPluginKavroXRLoader.so and an XR runtime
// library, for runtime authors.
//
// Loading. At every initialisation of the app the library opens the runtime
// with dlopen (RTLD_LAZY): "libQvsRuntime.so" in the app's native library
// directory, or "/system/lib64/libvexa-runtime.so" on the Terrabox host
// device. It never closes it. It looks up the three entry points declared
// below by name and calls each once, in the order declared, on the thread
// that initialises the library (the app's scripts' thread); a missing entry
// point is skipped. In the environment call the runtime writes the address of
// every operation it offers into the 83 slots of the RuntimeApi table and
// leaves the others null.
//
// Conventions of every slot:
//  - A null slot is no error: the library's function then gives its own
//    default. The table is read without locks from any thread (the app's
//    scripts, the XR plug-in's render thread, the runtime's own event
//    threads), often at once: every slot must be safe to call concurrently.
//  - Time stamps are signed 64-bit nanoseconds. The library's own clock is
//    the boot-time clock (CLOCK_BOOTTIME, which keeps counting in sleep),
//    the clock its callers also use; a time stamp a caller passes reaches
//    the runtime unchanged.
//  - Positions and orientations are the runtime's own: the library converts
//    no axes and no units, and hands them on unchanged.
//  - A result marked "ignored" may be anything. A result that answers yes or
//    no counts as yes only when it equals 1.
//  - Where the library does not know a value's meaning (codes, hand indices,
//    the settings' values, the contents of buffers that only the runtime and
//    the app know), it passes the value through untouched: it checks,
//    converts and sizes nothing.
//  - A text buffer comes with its capacity in bytes, the terminating zero
//    included: write a NUL-terminated text within it.
//  - Write no byte past a buffer's capacity or a record's size: the
//    simulator's conformance check hands every slot copies of them with a
//    canary zone behind, and fails a write past the end ("buffers").
//
// The slot list is declared once, in KAVRO_RUNTIME_SLOTS. The table struct,
// the slot indices and the layout checks below are derived from it.
#ifndef KAVROXR_RUNTIME_API_H
#define KAVROXR_RUNTIME_API_H

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include "kavroxr/export.h"

#ifdef __cplusplus
#include <type_traits>
#endif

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

/* The record of the pose slots (3, 7, 56, 66, 70, 81, 82). */
typedef struct RuntimePose {
  Quaternion4f orientation;
  Position3f position;
} RuntimePose;

/* The Java environment handed to the runtime in the environment call. The
 * record lives until the process ends and its fields never change: the
 * runtime may keep the pointer. */
typedef struct JavaEnvInfo {
  JavaVM* vm;
  /* The env of the thread that initialised the library, which makes the
   * environment call: valid on that thread only. Another thread attaches
   * itself to vm to get its own. */
  JNIEnv* env;
  jobject context; /* global reference to the application context, never deleted */
} JavaEnvInfo;

/* The runtime's description: zero-filled by the library, then filled by
 * "getKavroXRRuntimeInfo". The library logs name and author. */
typedef struct RuntimeInfo {
  uint8_t reserved[4]; /* not read by the library */
  char name[64];       /* NUL-terminated */
  char author[64];     /* NUL-terminated */
} RuntimeInfo;

/* The keys the library asks slot 35 (getConfigByName) for. Their contents
 * and formats are the runtime's: the library passes them on untouched. */
#define KAVRO_CONFIG_KEY_YY_OST "yy_ost"     /* an optical configuration */
#define KAVRO_CONFIG_KEY_ZQ_OST "zq_ost"     /* an optical configuration */
#define KAVRO_CONFIG_KEY_EZ_CALIB "ez_calib" /* a calibration */
#define KAVRO_CONFIG_KEY_AG_CALIB "ag_calib" /* the calibration file, handed on as a text */

/* Capacities in bytes, the terminating zero included, of the buffers the
 * library hands to the slots. */
#define KAVRO_GLASS_TEXT_CAPACITY 50        /* slots 42-44, 49, 50 */
#define KAVRO_DEBUG_INFO_CAPACITY 600       /* slot 52 */
#define KAVRO_CALIBRATION_CAPACITY 3000     /* slot 35: "ez_calib", "ag_calib" */
#define KAVRO_OPTICAL_CONFIG_CAPACITY 40000 /* slot 35: "yy_ost", "zq_ost" */

/* The library's event handlers, which it registers through slots 0, 32, 38
 * and 79. Each registration passes a user-data word that is always null;
 * hand it back as the handler's last argument (the library never reads it).
 *
 * From its registration on, the runtime may call a handler on any thread of
 * its own, on several threads at once, for the rest of the process (the
 * library stays loaded). A handler calls the app's callback of its kind
 * synchronously and returns once that callback has returned. Brightness,
 * sensor, rotation and camera callbacks of one kind never run at once: a
 * handler call waits while another call of its kind is in the app's
 * callback. USB calls are not serialised.
 *
 * From inside a handler the app's callback may register or clear callbacks
 * of any kind, its own included, and open or close the head, gesture or
 * phone tracker. The library calls the slots these reach (registration and
 * clearing: 0, 32, 33, 38, 79, 80; the trackers: 1, 2, 5, 6, 11, 12) on the
 * thread that runs the handler, once the handler has released its kind's
 * lock and before it returns to the runtime, in the order the callback asked
 * for them (inside the USB handler, which holds no lock, at the call). So,
 * as when the library calls them from outside every handler, they run while
 * the library holds no lock: they may report an event at once on the calling
 * thread, or wait for the runtime's event threads. They still run inside the
 * runtime's own call of the handler: they must not wait for that call to
 * return, nor take a lock the runtime holds around it. Any other slot an
 * app's callback calls runs with that kind's lock held (mutexBright,
 * mutexSensor, mutexRotation or mutexCamera): it must not wait for the
 * runtime's event threads, nor report an event of that kind on the calling
 * thread. */

/* status 1: the glasses are connected; any other value reaches the app as
 * not connected. */
typedef void (*KavroUsbStatusHandler)(int32_t status, void* user_data);
/* The display brightness, handed to the app unchanged. */
typedef void (*KavroGlassBrightHandler)(int32_t brightness, void* user_data);
/* Four and three 64-bit words, handed to the app unread and in this order;
 * their meaning is agreed between the runtime and the app. Memory they point
 * to needs to stay valid only until the handler returns. */
typedef void (*KavroSensorHandler)(void* a, void* b, void* c, void* d, void* user_data);
typedef void (*KavroRotationHandler)(void* a, void* b, void* c, void* user_data);
/* One camera preview frame: an NV21 image of width x height pixels (the
 * luminance plane, row stride width, then the interleaved V/U plane, row
 * stride width), size bytes at frame. The library reads at most size bytes
 * and only until the handler returns: it copies or converts the frame, or
 * hands the pointer to the app's callback, inside the call. Its buffers
 * follow width and height: a change of either may cost a dropped frame.
 * value is handed to the app unchanged with the frame (for instance its time
 * stamp). */
typedef void (*KavroCameraDataHandler)(uint8_t* frame, uint32_t size, uint16_t width,
                                       uint16_t height, int64_t value, void* user_data);

/* The slot list: SLOT(index, name, result, (parameters)) for every slot the
 * library calls, RESERVED(index, name) for the five it never touches (they
 * keep their place so that every later slot keeps its offset; the runtime
 * may put anything there).
 *
 * The pose slots write one RuntimePose into pose. The library fills the
 * record with the identity pose first, so whatever the runtime leaves
 * unwritten reads as identity; their int32 results are ignored. time_ns is
 * the time the pose is asked for, the caller's time stamp unchanged (the XR
 * plug-in asks for the time a frame will be on the display).
 *
 * The per-hand slots take the app's hand index unchanged; the buffer slots
 * take the app's own buffer pointer unchanged, whose size and layout are
 * agreed between the runtime and the app. Results are returned to the app
 * unchanged.
 *
 * How long a slot may take, as the simulator's conformance check judges it:
 * the slots the library calls every frame (3, 70, 41, 13, 14, 19, 26) at
 * most 1 ms at the 99th percentile and one display period at most, with a
 * warning above 250 us at the 99th percentile; the lifecycle slots, which
 * the app calls on its main thread, have a warning level and a failure
 * level (the check warns above the first and fails above the second):
 *   trackers' open and close (1, 2, 5, 6, 11, 12)      100 ms, 500 ms
 *   the camera preview's start and stop (36, 37)       200 ms, 1 s
 *   handler registrations and clears (0, 32, 33, 38, 79, 80)
 *                                                      10 ms, 100 ms */
// clang-format off
#define KAVRO_RUNTIME_SLOTS(SLOT, RESERVED)                                                        \
  /* Registers the USB status handler. No slot unregisters it. */                                  \
  SLOT(0, setOnUsbStatusUpdate, void, (KavroUsbStatusHandler handler, void* user_data))            \
  /* The head tracker. The library keeps it open from a successful open to a close: slot 1 is      \
   * called only while closed, slot 2 only while open (and not while the app is paused with        \
   * the screen off). */                                                                           \
  SLOT(1, openHeadTracker, void, (void))                                                           \
  SLOT(2, closeHeadTracker, void, (void))                                                          \
  /* The head pose at time_ns. When the pose becomes the render pose, slot 70 is asked for the     \
   * same time stamp right after. */                                                               \
  SLOT(3, getHeadPose, int32_t, (int64_t time_ns, RuntimePose* pose))                              \
  /* Recentres the head pose: mode 1 from the app's recenterHeadPose, 0 from its                   \
   * recenterHeadPoseYPR; the meaning is the runtime's. */                                         \
  SLOT(4, recenterHeadPose, void, (int32_t mode))                                                  \
  /* The phone tracker, opened and closed at every request (the library keeps no flag). */         \
  SLOT(5, openPhoneTracker, void, (void))                                                          \
  SLOT(6, closePhoneTracker, void, (void))                                                         \
  /* The phone pose at time_ns. For one of its two callers time_ns is the boot-clock time of       \
   * the call and pose is the caller's own record, not filled with the identity first. */          \
  SLOT(7, getPhonePose, int32_t, (int64_t time_ns, RuntimePose* pose))                             \
  /* Recentres the phone pose: mode 1 or 0, as for slot 4. */                                      \
  SLOT(8, recenterPhonePose, void, (int32_t mode))                                                 \
  /* Settings, passed through untouched. */                                                        \
  SLOT(9, setUseDsp, void, (int32_t value))                                                        \
  SLOT(10, setUseFishEyeDistort, void, (int32_t value))                                            \
  /* The gesture tracker, kept open as the head tracker (slots 1 and 2). */                        \
  SLOT(11, openGestureTracker, void, (void))                                                       \
  SLOT(12, closeGestureTracker, void, (void))                                                      \
  /* Called right before slot 14 at every hand count request, to prepare the hand results (for     \
   * instance a snapshot that the hand queries then answer from). Without this slot the library    \
   * reports no hands and never calls slot 14. */                                                  \
  SLOT(13, prepareTrackingHandNum, void, (void))                                                   \
  /* The number of tracked hands. */                                                               \
  SLOT(14, getTrackingHandNum, int32_t, (void))                                                    \
  /* Per hand: left or right, orientation, gesture, combined gesture, pinch state (codes of the    \
   * runtime's) and pinch distance. */                                                             \
  SLOT(15, getTrackingHandLrHand, int32_t, (int32_t hand))                                         \
  SLOT(16, getTrackingHandOrientation, int32_t, (int32_t hand))                                    \
  SLOT(17, getTrackingGestureType, int32_t, (int32_t hand))                                        \
  SLOT(18, getTrackingHandCombineGestureType, int32_t, (int32_t hand))                             \
  SLOT(19, getTrackingHandPinchState, int32_t, (int32_t hand))                                     \
  SLOT(20, getTrackingHandPinchDistance, float, (int32_t hand))                                    \
  /* The number of vertices and of skeleton points of a hand. */                                   \
  SLOT(21, getTrackingHandVertsNum, int32_t, (void))                                               \
  SLOT(22, getTrackingHandSkeletonNum, int32_t, (void))                                            \
  /* Write one hand's data into the app's buffer: its vertices and skeleton points in normalised   \
   * device (NDC) or camera (CAM) coordinates, its root rotation (as is, as Euler angles, as       \
   * axes) and a stable anchor point. For slot 26 the sample XR plug-in passes three floats        \
   * (12 bytes) per skeleton point of slot 22's count (at most 64 points): write no more. */       \
  SLOT(23, getTrackingHandVertsNDC, void, (int32_t hand, void* buffer))                            \
  SLOT(24, getTrackingHandVertsCAM, void, (int32_t hand, void* buffer))                            \
  SLOT(25, getTrackingHandSkeletonNDC, void, (int32_t hand, void* buffer))                         \
  SLOT(26, getTrackingHandSkeletonCAM, void, (int32_t hand, void* buffer))                         \
  SLOT(27, getTrackingHandRootRotation, void, (int32_t hand, void* buffer))                        \
  SLOT(28, getTrackingHandRootRotationEuler, void, (int32_t hand, void* buffer))                   \
  SLOT(29, getTrackingHandRootRotationAxisCAM, void, (int32_t hand, void* buffer))                 \
  SLOT(30, getTrackingHandStableAnchorPoint, void, (int32_t hand, void* buffer))                   \
  RESERVED(31, reserved31)                                                                         \
  /* Registers the sensor and the rotation handler at once: the app's rotation callback gets       \
   * events only while this registration is in place. Deliver each stream's first sample within    \
   * 400 ms plus two sample periods of the registration, as Android does for a sensor listener     \
   * (the conformance check takes the period from the stream's median step). */                    \
  SLOT(32, setOnSensorUpdate, void,                                                                \
       (KavroSensorHandler sensor, KavroRotationHandler rotation, void* user_data))                \
  /* Unregisters both. Without this slot the app's sensor callback stays registered. */            \
  SLOT(33, clearOnSensorUpdate, void, (void))                                                      \
  RESERVED(34, reserved34)                                                                         \
  /* Copies the configuration text of key (one of the KAVRO_CONFIG_KEY_ texts) into buffer,        \
   * which holds capacity bytes, and returns the number of bytes written; 0 or less means no       \
   * text. The library takes exactly that many bytes (at most capacity, zero bytes included) as    \
   * the text, except for "ag_calib", whose buffer it hands to the app as a NUL-terminated text    \
   * and whose count it only logs. */                                                              \
  SLOT(35, getConfigByName, int32_t, (const char* key, char* buffer, int32_t capacity))            \
  /* The camera preview, started and stopped at the app's request. Deliver the first frame         \
   * within 1 s plus two frame periods of the call of startCameraPreview (the conformance check    \
   * takes the period from the frames' median step). */                                            \
  SLOT(36, startCameraPreview, void, (void))                                                       \
  SLOT(37, stopCameraPreview, void, (void))                                                        \
  /* Registers the camera frame handler. No slot unregisters it: while the app has no frame        \
   * callback the handler returns at once. */                                                      \
  SLOT(38, setOnCameraDataUpdate, void, (KavroCameraDataHandler handler, void* user_data))         \
  /* Writes the preview's width and height in pixels. */                                           \
  SLOT(39, getPreviewDimen, void, (uint16_t* width, uint16_t* height))                             \
  /* 1 while the preview runs. */                                                                  \
  SLOT(40, isPreviewing, int32_t, (void))                                                          \
  /* The time stamp of the display's latest vsync, on the clock of the pose slots' time stamps     \
   * (the boot-time clock), or 0 while there is none. The XR plug-in asks for it each frame:       \
   * answer the latest vsync that happened. The library estimates the refresh period from          \
   * successive stamps; a gap over 19999999 ns (a skipped vsync) or a stamp that does not move     \
   * forward leaves the estimate as it was. The simulator's conformance check fails a stamp         \
   * later than the call's return, one more than three periods before the call (not the latest     \
   * vsync: another clock, milliseconds), and stamps that never advance. */                        \
  SLOT(41, getVsyncData, int64_t, (void))                                                          \
  /* The glasses' texts: write a NUL-terminated text into buffer (capacity 50) and return its      \
   * length, which the library only logs. Called only while the app's render surface exists. */    \
  SLOT(42, getGlassTypeId, int32_t, (char* buffer, int32_t capacity))                              \
  SLOT(43, getGlassSeed, int32_t, (char* buffer, int32_t capacity))                                \
  SLOT(44, getGlassSn, int32_t, (char* buffer, int32_t capacity))                                  \
  /* The display brightness, set and read as the app gives and takes it. */                        \
  SLOT(45, setGlassBrightness, void, (int32_t brightness))                                         \
  SLOT(46, getGlassBrightness, int32_t, (void))                                                    \
  /* 1 while the glasses are connected over USB. */                                                \
  SLOT(47, isUsbConnect, int32_t, (void))                                                          \
  SLOT(48, getGlassProductId, int32_t, (void))                                                     \
  /* Texts as slots 42-44. */                                                                      \
  SLOT(49, getGlassName, int32_t, (char* buffer, int32_t capacity))                                \
  SLOT(50, getGlassFirmwareVersion, int32_t, (char* buffer, int32_t capacity))                     \
  /* The tracking (SLAM) state, a code of the runtime's. */                                        \
  SLOT(51, getSlamState, int32_t, (void))                                                          \
  /* Debug text: a NUL-terminated text into buffer (capacity 600); the result is ignored.          \
   * Called only while the app's render surface exists. */                                         \
  SLOT(52, getDebugInfo, int32_t, (char* buffer, int32_t capacity))                                \
  /* The time stamp of the current hand tracking frame. */                                         \
  SLOT(53, getCurrentFrameTimeStamp, int64_t, (void))                                              \
  SLOT(54, setMaxHandNum, void, (int32_t value))                                                   \
  /* Writes one hand's skeleton rotations into the app's buffer; value is the app's, unchanged. */ \
  SLOT(55, getTrackingHandSkeletonRotationAll, void, (int32_t hand, int32_t value, void* buffer))  \
  /* The derived head pose at time_ns from the runtime's history. */                               \
  SLOT(56, getHistoryHeadPosePysRHS, int32_t, (int64_t time_ns, RuntimePose* pose))                \
  /* Camera parameters written into the app's buffer, whose element types and counts are           \
   * agreed between the runtime and the app. The simulator's app passes 256 bytes (64 floats)      \
   * to slots 57, 58 and 60 (and 68), and 64 bytes (16 int32) to slot 59: write no more than       \
   * the count agreed with the app (the conformance check fails a write past those sizes). */      \
  SLOT(57, getFocalLength, void, (void* buffer))                                                   \
  SLOT(58, getPrincipalPoint, void, (void* buffer))                                                \
  SLOT(59, getImageDimensions, void, (void* buffer))                                               \
  SLOT(60, getDistortion, void, (void* buffer))                                                    \
  /* The head tracking type, passed through untouched. */                                          \
  SLOT(61, setHeadTrackingType, void, (int32_t type))                                              \
  RESERVED(62, reserved62)                                                                         \
  /* The app's text as it is, not copied: valid only during the call. */                           \
  SLOT(63, setGestureLogLevel, void, (const char* level))                                          \
  RESERVED(64, reserved64)                                                                         \
  RESERVED(65, reserved65)                                                                         \
  /* The head pose at time_ns from the runtime's history. */                                       \
  SLOT(66, getHistoryHeadPoseRHS, int32_t, (int64_t time_ns, RuntimePose* pose))                   \
  SLOT(67, setSlamCoordinateSystem, void, (int32_t value))                                         \
  /* The camera's yaw, pitch and roll, as slots 57-60. */                                          \
  SLOT(68, getCameraYPR, void, (void* buffer))                                                     \
  SLOT(69, getUpForwardInfluencePow, float, (void))                                                \
  /* The derived head pose at time_ns, asked right after slot 3 with its time stamp. */            \
  SLOT(70, getHeadPosePys, int32_t, (int64_t time_ns, RuntimePose* pose))                          \
  /* Settings, passed through untouched. */                                                        \
  SLOT(71, setUseSkeletonAdjustor, void, (int32_t first, int32_t second))                          \
  SLOT(72, setPinchSensitivity, void, (float first, float second))                                 \
  /* The OpenGL-axis variants of slots 24, 26, 27, 28, 29 and 55. */                               \
  SLOT(73, getTrackingHandVertsCAM_GLAxis, void, (int32_t hand, void* buffer))                     \
  SLOT(74, getTrackingHandSkeletonCAM_GLAxis, void, (int32_t hand, void* buffer))                  \
  SLOT(75, getTrackingHandRootRotation_GLAxis, void, (int32_t hand, void* buffer))                 \
  SLOT(76, getTrackingHandRootRotationEuler_GLAxis, void, (int32_t hand, void* buffer))            \
  SLOT(77, getTrackingHandRootRotationAxisCAM_GLAxis, void, (int32_t hand, void* buffer))          \
  SLOT(78, getTrackingHandSkeletonRotationAll_GLAxis, void,                                        \
       (int32_t hand, int32_t value, void* buffer))                                                \
  /* Registers the brightness handler. */                                                          \
  SLOT(79, setOnGlassBrightUpdate, void, (KavroGlassBrightHandler handler, void* user_data))       \
  /* Unregisters it. Without this slot the app's brightness callback stays registered. */          \
  SLOT(80, clearOnGlassBrightUpdate, void, (void))                                                 \
  /* The origin head pose at time_ns, and the offset pose (no time stamp), as the runtime          \
   * defines them. */                                                                              \
  SLOT(81, getHeadPoseOriginRHS, int32_t, (int64_t time_ns, RuntimePose* pose))                    \
  SLOT(82, getHeadPoseOffsetRHS, void, (RuntimePose* pose))
// clang-format on

#define KAVRO_RUNTIME_SLOT_COUNT 83

/* Slot indices by name: KAVRO_SLOT_getHeadPose is 3. */
enum KavroRuntimeSlot {
#define KAVRO_SLOT_INDEX_(index, name, ...) KAVRO_SLOT_##name = index,
#define KAVRO_RESERVED_INDEX_(index, name) KAVRO_SLOT_##name = index,
  KAVRO_RUNTIME_SLOTS(KAVRO_SLOT_INDEX_, KAVRO_RESERVED_INDEX_)
#undef KAVRO_SLOT_INDEX_
#undef KAVRO_RESERVED_INDEX_
};

/* The runtime API table: 83 consecutive 8-byte slots, no header. The library
 * allocates it with every slot null and hands it to the environment call,
 * where the runtime fills it. Afterwards the library only reads it and never
 * frees it: the runtime may keep the pointer, but must neither change nor
 * free the table. Each initialisation makes a fresh table; earlier ones stay
 * valid. */
typedef struct RuntimeApi {
#define KAVRO_DECLARE_SLOT_(index, name, result, params) result(*name) params;
#define KAVRO_DECLARE_RESERVED_(index, name) void* name;
  KAVRO_RUNTIME_SLOTS(KAVRO_DECLARE_SLOT_, KAVRO_DECLARE_RESERVED_)
#undef KAVRO_DECLARE_SLOT_
#undef KAVRO_DECLARE_RESERVED_
} RuntimeApi;

/* The runtime's three entry points, which the library looks up by name.
 * Define them with exactly these signatures, at global scope: the prototypes
 * give them C linkage and default visibility, so that a runtime built with
 * -fvisibility=hidden still exports them under these names. A runtime
 * compiled as C++ also puts KAVRO_CHECK_RUNTIME_ENTRY_POINTS() after their
 * definitions (see below). */

/* The runtime's version; the library logs it and uses it for nothing else. */
KAVRO_PEER_EXPORT int32_t getKavroXRAPIVersion(void);
/* Fills the zero-filled description. */
KAVRO_PEER_EXPORT void getKavroXRRuntimeInfo(RuntimeInfo* info);
/* The environment call: fill table. java_env is the Java environment record.
 * a and b are always 1 and 12; their meaning is the runtime's. Return with no
 * Java exception pending on java_env->env (clear what your JNI calls throw):
 * one left pending reaches the app's Java caller. */
KAVRO_PEER_EXPORT void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java_env, int32_t a,
                                              int32_t b);

/* The entry points' types, as the library holds them once looked up. */
typedef int32_t (*KavroGetApiVersionFn)(void);            /* "getKavroXRAPIVersion" */
typedef void (*KavroGetRuntimeInfoFn)(RuntimeInfo* info); /* "getKavroXRRuntimeInfo" */
typedef void (*KavroGetEnvironmentFn)(RuntimeApi* table, JavaEnvInfo* java_env, int32_t a,
                                      int32_t b); /* "getKavroXREnvironment2" */

KAVRO_EXTERN_C_END

/* Whether an entry point is exactly one function of its type. In C++ a
 * definition whose parameters differ from the prototype's does not define
 * the entry point: it becomes an overload of it, exported under a mangled
 * name that the library cannot find. Taking the address of an overloaded
 * name does not compile ("cannot resolve address of overloaded function"),
 * which is what KAVRO_CHECK_RUNTIME_ENTRY_POINTS() reports. In C a definition
 * that differs from its prototype does not compile at all. */
#ifdef __cplusplus
#define KAVRO_IS_ENTRY_POINT_(name, type) std::is_same<decltype(&name), type>::value
#define KAVRO_STATIC_ASSERT_(cond, msg) static_assert(cond, msg)
#else
#define KAVRO_IS_ENTRY_POINT_(name, type) _Generic(&name, type : 1, default : 0)
#define KAVRO_STATIC_ASSERT_(cond, msg) _Static_assert(cond, msg)
#endif

/* Put this once after the definitions of the three entry points, at global
 * scope, followed by a semicolon. */
#define KAVRO_CHECK_RUNTIME_ENTRY_POINTS()                                                   \
  KAVRO_STATIC_ASSERT_(KAVRO_IS_ENTRY_POINT_(getKavroXRAPIVersion, KavroGetApiVersionFn),    \
                       "getKavroXRAPIVersion must have exactly its prototype's signature");  \
  KAVRO_STATIC_ASSERT_(KAVRO_IS_ENTRY_POINT_(getKavroXRRuntimeInfo, KavroGetRuntimeInfoFn),  \
                       "getKavroXRRuntimeInfo must have exactly its prototype's signature"); \
  KAVRO_STATIC_ASSERT_(KAVRO_IS_ENTRY_POINT_(getKavroXREnvironment2, KavroGetEnvironmentFn), \
                       "getKavroXREnvironment2 must have exactly its prototype's signature")

/* The prototypes and the types agree. */
KAVRO_CHECK_RUNTIME_ENTRY_POINTS();

/* The layout is the contract: check it wherever this header is compiled. */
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
#define KAVRO_CHECK_RESERVED_(index, name) \
  KAVRO_STATIC_ASSERT_(offsetof(RuntimeApi, name) == 8 * (index), "slot " #name " moved");
KAVRO_RUNTIME_SLOTS(KAVRO_CHECK_SLOT_, KAVRO_CHECK_RESERVED_)
#undef KAVRO_CHECK_SLOT_
#undef KAVRO_CHECK_RESERVED_

#endif  // KAVROXR_RUNTIME_API_H
