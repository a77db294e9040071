// The contract between libGfxPluginKavroXRLoader.so and the native XR
// plug-in "libQvsNativePlugin.so", for XR plug-in authors.
//
// Loading. At every initialise event of Unity's graphics device whose
// renderer is not the null renderer, the library opens the plug-in with
// dlopen (RTLD_LAZY): the launcher package's native library directory joined
// with "/libQvsNativePlugin.so", or "/system/lib64/libQvsNativePlugin.so" on
// the Terrabox host device. It never closes it. It looks the four entry
// points below up by name at each such event; a missing one is never called.
//
// When they are called:
//  - "LoadXrSubsystems" at each of these events, on the thread Unity
//    delivers graphics-device events on, once the library has filled the
//    loader API map; a second event calls it again, with the same map.
//  - "UnLoadXrSubsystems" when Unity unloads the library (UnityPluginUnload).
//    The plug-in stays loaded.
//  - "GetFrustumInfo" and "SetKeyEventToInput" when the app's scripts call
//    the library's get_frustum and setKeyEvent, on their thread, with their
//    two values unchanged.
//
// The loader API map. The second argument of LoadXrSubsystems points to a
// std::map<int, void*> (QVS::LoaderApiMap) from the identifiers of
// QVS::LoaderApiMapping to functions of the library: the plug-in reaches the
// library through these, without linking it. KavroLoaderApi (below) looks an
// identifier up and gives the function with its type; each behaves as the
// export of the same name in kavroxr/loader_api.h, and may be called on any
// thread. The map belongs to the library: it lives until the process ends,
// and the plug-in only reads it. Both libraries must link the same shared C++
// runtime (libc++_shared.so on Android), for the map and the std::string of
// two of its functions to have one layout on both sides.
//
// The map may arrive before the app's scripts have initialised the library:
// its functions then answer as without a runtime (getJNIEnv gives null, the
// poses are the identity, the texts null). Read what the runtime provides
// when it is needed, not only in LoadXrSubsystems.
//
// The frames. The head tracker is the plug-in's to open: call
// openHeadTracker through the map in LoadXrSubsystems (and closeHeadTracker
// in UnLoadXrSubsystems); nothing else in a session opens it, and while it
// is closed the library asks the runtime for no head pose. Render poses
// flow only from the plug-in: in each frame read the vsync
// (getVsyncData), predict the frame's display time a whole number of
// periods after the latest vsync (at most three, on the vsync record's
// period) and fetch the head pose for that time with getHeadPoseWithFlag
// and flag 1, which makes it the render pose the app's scripts read. Time
// stamps are nanoseconds on the boot-time clock. The simulator's
// conformance check fails a plug-in that renders frames without opening
// the head tracker, without asking a render pose, or with display times
// before the vsync, more than three periods after it, or (in more than a
// tenth of its frames) not whole periods ahead.
#ifndef KAVROXR_XR_PLUGIN_API_H
#define KAVROXR_XR_PLUGIN_API_H

#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/api/vsync_timing.h"
#include "kavroxr/export.h"
#include "kavroxr/runtime_api.h"

/* Unity's interface registry (IUnityInterfaces of Unity's native plug-in
 * headers), handed through unchanged. */
typedef struct IUnityInterfaces IUnityInterfaces;

KAVRO_EXTERN_C_BEGIN

/* The plug-in's entry points. Define them with exactly these signatures, at
 * global scope: the prototypes give them C linkage and default visibility,
 * so that a plug-in built with -fvisibility=hidden still exports them under
 * these names. Put KAVRO_CHECK_XR_PLUGIN_ENTRY_POINTS() after their
 * definitions (see below). */

/* Starts the plug-in's XR subsystems. unity_interfaces: Unity's registry.
 * loader_api_map: the QVS::LoaderApiMap described above. */
KAVRO_PEER_EXPORT void LoadXrSubsystems(IUnityInterfaces* unity_interfaces, void* loader_api_map);
/* Stops them. */
KAVRO_PEER_EXPORT void UnLoadXrSubsystems(void);
/* a and b are the app's two pointer-sized values, unchanged: their meaning
 * is agreed between the plug-in and the app. The library hands the answer's
 * lowest bit to the app. */
KAVRO_PEER_EXPORT bool GetFrustumInfo(void* a, void* b);
/* a and b are the app's two values, unchanged (for instance a key code and
 * its action). */
KAVRO_PEER_EXPORT void SetKeyEventToInput(int32_t a, int32_t b);

/* Optional, for the desktop simulator only. The simulator (kavro-xr-sim)
 * has no engine frame loop: in its place it calls "KavroSimRenderFrame" once
 * per simulated display refresh, on one thread, from after LoadXrSubsystems
 * until UnLoadXrSubsystems. Do there what the plug-in does for each frame
 * Unity renders, through the map as on a device: for instance read the
 * vsync, predict the display time, and fetch the head pose for it with flag
 * 1. Return true when a frame was rendered. Unity never calls it; without it
 * a plug-in runs in the simulator all the same, which then renders no
 * frames and says so. */
KAVRO_PEER_EXPORT bool KavroSimRenderFrame(void);

KAVRO_EXTERN_C_END

/* Put this once after the definitions of the entry points, at global scope,
 * followed by a semicolon: in C++ a definition whose parameters differ from
 * its prototype's then fails to compile, instead of becoming an overload
 * exported under a mangled name (see KAVRO_CHECK_RUNTIME_ENTRY_POINTS). */
#define KAVRO_CHECK_XR_PLUGIN_ENTRY_POINTS()                                                  \
  KAVRO_STATIC_ASSERT_(                                                                       \
      KAVRO_IS_ENTRY_POINT_(LoadXrSubsystems, void (*)(IUnityInterfaces*, void*)),            \
      "LoadXrSubsystems must have exactly its prototype's signature");                        \
  KAVRO_STATIC_ASSERT_(KAVRO_IS_ENTRY_POINT_(UnLoadXrSubsystems, void (*)(void)),             \
                       "UnLoadXrSubsystems must have exactly its prototype's signature");     \
  KAVRO_STATIC_ASSERT_(KAVRO_IS_ENTRY_POINT_(GetFrustumInfo, bool (*)(void*, void*)),         \
                       "GetFrustumInfo must have exactly its prototype's signature");         \
  KAVRO_STATIC_ASSERT_(KAVRO_IS_ENTRY_POINT_(SetKeyEventToInput, void (*)(int32_t, int32_t)), \
                       "SetKeyEventToInput must have exactly its prototype's signature");     \
  KAVRO_STATIC_ASSERT_(KAVRO_IS_ENTRY_POINT_(KavroSimRenderFrame, bool (*)(void)),            \
                       "KavroSimRenderFrame must have exactly its prototype's signature")

#ifdef __cplusplus
#include <cstddef>
#include <map>
#include <string>

typedef struct ANativeWindow ANativeWindow;

/* The loader API map's 40 entries, in the order the library inserts them:
 * ENTRY(identifier, enumerator of QVS::LoaderApiMapping, the library's
 * function, its type). Identifiers 28, 29, 30, 32 and 35 have no entry.
 * Time stamps are signed 64-bit nanoseconds on the boot-time clock, handed to
 * the runtime unchanged; poses are the runtime's, unconverted. Texts are in
 * the library's buffers, overwritten by the next call of the same function:
 * copy what you keep. */
// clang-format off
#define KAVRO_LOADER_API_MAP(ENTRY)                                                                \
  /* True on the Terrabox host device. */                                                          \
  ENTRY(0, kIsZQTerrabox, isZQTerrabox, bool(void))                                                \
  /* The calling thread's own env (the thread is attached to the app's VM if it is not yet, and    \
   * detached when it ends); null before initialisation. */                                        \
  ENTRY(1, kGetJNIEnv, getJNIEnv, JNIEnv*(void))                                                   \
  /* The app's Java VM, and a global reference to the application context; null before             \
   * initialisation. */                                                                            \
  ENTRY(2, kGetJavaVM, getJavaVM, JavaVM*(void))                                                   \
  ENTRY(3, kGetJObject, getJObject, jobject(void))                                                 \
  /* The window of the app's render surface (no reference for the caller); null while there is     \
   * none. */                                                                                      \
  ENTRY(4, kGetANativeWindow, getANativeWindow, ANativeWindow*(void))                              \
  /* The head tracking type the app set; 0 until then. */                                          \
  ENTRY(5, kGetHeadTrackingType, getHeadTrackingType, int32_t(void))                               \
  /* The latest vsync's time stamp and the refresh period estimate, in nanoseconds; zero until     \
   * the runtime reported a vsync. */                                                              \
  ENTRY(6, kGetVsyncData, getVsyncData, VsyncData(void))                                           \
  /* Replace *out with the runtime's "yy_ost" or "zq_ost" text, or leave it as it was when         \
   * there is none. */                                                                             \
  ENTRY(7, kGetYyOstConfig, getYyOstConfig, void(std::string* out))                                \
  ENTRY(8, kGetZqOstConfig, getZqOstConfig, void(std::string* out))                                \
  /* The glasses' name, or null. */                                                                \
  ENTRY(9, kGetGlassName, getGlassName, const char*(void))                                         \
  /* True while the glasses are connected over USB. */                                             \
  ENTRY(10, kIsUsbConnect, isUsbConnect, bool(void))                                               \
  /* The viewport size the app set; 0 and 0 until then. */                                         \
  ENTRY(11, kGetScreenParams, getScreenParams, void(int32_t* width, int32_t* height))              \
  /* Open and close the runtime's head tracker. */                                                 \
  ENTRY(12, kOpenHeadTracker, openHeadTracker, void(void))                                         \
  /* The head pose for time_ns (the identity without a runtime). With flag 1 it becomes the        \
   * render pose, which the app's scripts read. */                                                 \
  ENTRY(13, kGetHeadPoseWithFlag, getHeadPoseWithFlag,                                             \
        void(int32_t flag, int64_t time_ns, Position3f* position, Quaternion4f* orientation))      \
  ENTRY(14, kCloseHeadTracker, closeHeadTracker, void(void))                                       \
  /* The phone tracker; getPhonePose writes the current phone pose into the whole record. */       \
  ENTRY(15, kOpenPhoneTracker, openPhoneTracker, void(void))                                       \
  ENTRY(16, kGetPhonePose, getPhonePose, void(RuntimePose* pose))                                  \
  ENTRY(17, kRecenterPhonePose, recenterPhonePose, void(void))                                     \
  ENTRY(18, kClosePhoneTracker, closePhoneTracker, void(void))                                     \
  /* The gesture tracker and the hands. The number of hands is 0 without a runtime; hand           \
   * indices, codes and the buffers' sizes and layouts are the runtime's (buffer first, then       \
   * the hand). */                                                                                 \
  ENTRY(19, kOpenGestureTracker, openGestureTracker, void(void))                                   \
  ENTRY(20, kCloseGestureTracker, closeGestureTracker, void(void))                                 \
  ENTRY(21, kGetTrackingHandNum, getTrackingHandNum, int32_t(void))                                \
  ENTRY(22, kGetTrackingHandLrHand, getTrackingHandLrHand, int32_t(int32_t hand))                  \
  ENTRY(31, kGetTrackingHandSkeletonNum, getTrackingHandSkeletonNum, int32_t(void))                \
  ENTRY(33, kGetTrackingHandSkeletonCAM, getTrackingHandSkeletonCAM,                               \
        void(void* buffer, int32_t hand))                                                          \
  ENTRY(36, kGetTrackingHandRootRotationAxisCAM, getTrackingHandRootRotationAxisCAM,               \
        void(void* buffer, int32_t hand))                                                          \
  ENTRY(34, kGetTrackingHandRootRotation, getTrackingHandRootRotation,                             \
        void(void* buffer, int32_t hand))                                                          \
  ENTRY(41, kGetTrackingHandSkeletonRotationAll, getTrackingHandSkeletonRotationAll,               \
        void(void* buffer, int32_t hand, int32_t value))                                           \
  ENTRY(26, kGetTrackingHandPinchState, getTrackingHandPinchState, int32_t(int32_t hand))          \
  ENTRY(27, kGetTrackingHandPinchDistance, getTrackingHandPinchDistance, float(int32_t hand))      \
  ENTRY(37, kGetTrackingHandStableAnchorPoint, getTrackingHandStableAnchorPoint,                   \
        void(void* buffer, int32_t hand))                                                          \
  ENTRY(38, kSetUseDsp, setUseDsp, void(int32_t value))                                            \
  ENTRY(39, kSetUseFishEyeDistort, setUseFishEyeDistort, void(int32_t value))                      \
  ENTRY(40, kSetMaxHandNum, setMaxHandNum, void(int32_t value))                                    \
  ENTRY(24, kGetTrackingGestureType, getTrackingGestureType, int32_t(int32_t hand))                \
  ENTRY(23, kGetTrackingHandOrientation, getTrackingHandOrientation, int32_t(int32_t hand))        \
  ENTRY(25, kGetTrackingHandCombineGestureType, getTrackingHandCombineGestureType,                 \
        int32_t(int32_t hand))                                                                     \
  /* The SDK type text of the app, "qvs" when it has none. */                                      \
  ENTRY(42, kGetSDKType, getSDKType, const char*(void))                                            \
  /* The time stamp of the current hand tracking frame; 0 without a runtime. */                    \
  ENTRY(43, kGetCurrentFrameTimeStamp, getCurrentFrameTimeStamp, int64_t(void))                    \
  /* The derived head pose for time_ns from the runtime's history. */                              \
  ENTRY(44, kGetHistoryHeadPosePysRHS, getHistoryHeadPosePysRHS,                                   \
        void(int64_t time_ns, Position3f* position, Quaternion4f* orientation))
// clang-format on

#define KAVRO_LOADER_API_ENTRY_COUNT 40

namespace QVS {

/* The map's identifiers; the map's key is the enumerator's value. */
enum LoaderApiMapping {
#define KAVRO_LOADER_API_ENUMERATOR_(id, enumerator, function, type) enumerator = id,
  KAVRO_LOADER_API_MAP(KAVRO_LOADER_API_ENUMERATOR_)
#undef KAVRO_LOADER_API_ENUMERATOR_
};

/* The map's type as both sides see it. */
using LoaderApiMap = std::map<int, void*>;

}  // namespace QVS

/* What an entry is: KavroLoaderApiEntry<QVS::kGetVsyncData>::Function is
 * VsyncData(void), ::kName is "getVsyncData". Defined for the 40 entries
 * only. */
template <QVS::LoaderApiMapping Id>
struct KavroLoaderApiEntry;
#define KAVRO_LOADER_API_TRAITS_(id, enumerator, function, type) \
  template <>                                                    \
  struct KavroLoaderApiEntry<QVS::enumerator> {                  \
    using Function = type;                                       \
    static constexpr const char* kName = #function;              \
  };
KAVRO_LOADER_API_MAP(KAVRO_LOADER_API_TRAITS_)
#undef KAVRO_LOADER_API_TRAITS_

/* The pointer type of an entry's function: KavroLoaderApiFunction<QVS::kGetVsyncData>
 * is VsyncData (*)(void). */
template <QVS::LoaderApiMapping Id>
using KavroLoaderApiFunction = typename KavroLoaderApiEntry<Id>::Function*;

#define KAVRO_LOADER_API_COUNT_(...) +1
static_assert(0 KAVRO_LOADER_API_MAP(KAVRO_LOADER_API_COUNT_) == KAVRO_LOADER_API_ENTRY_COUNT,
              "the map has forty entries");
#undef KAVRO_LOADER_API_COUNT_

/* The loader API map with typed look-ups. Make one from the pointer that
 * LoadXrSubsystems received, look up once what the plug-in uses and keep the
 * function pointers: they stay valid until the process ends.
 *
 *   const KavroLoaderApi api(loader_api_map);
 *   KavroLoaderApiFunction<QVS::kGetVsyncData> get_vsync = api.Get<QVS::kGetVsyncData>();
 *   if (get_vsync != nullptr) VsyncData vsync = get_vsync();
 */
class KavroLoaderApi {
 public:
  explicit KavroLoaderApi(const void* loader_api_map)
      : map_(static_cast<const QVS::LoaderApiMap*>(loader_api_map)) {}

  /* The function of entry Id with its type, or null when the map lacks it
   * (or there is no map). */
  template <QVS::LoaderApiMapping Id>
  KavroLoaderApiFunction<Id> Get() const {
    if (map_ == nullptr) return nullptr;
    const QVS::LoaderApiMap::const_iterator found = map_->find(Id);
    if (found == map_->end()) return nullptr;
    return reinterpret_cast<KavroLoaderApiFunction<Id>>(found->second);
  }

  /* The number of entries in the map; 0 without a map. */
  std::size_t size() const { return map_ != nullptr ? map_->size() : 0; }

 private:
  const QVS::LoaderApiMap* map_;
};
#endif  // __cplusplus

#endif  // KAVROXR_XR_PLUGIN_API_H
