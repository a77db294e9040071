// What the Unity plug-in scenarios share: the recording XR plug-in's record,
// the library's own symbols, and the loader API map's expected entries.
#ifndef KAVRO_TESTS_UNITY_PLUGIN_SUPPORT_H
#define KAVRO_TESTS_UNITY_PLUGIN_SUPPORT_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

#include "kavroxr/loader_api.h"
#include "tests/unity/xr_plugin/recording_xr_plugin.h"

namespace support {

inline const std::string kPluginDir = KAVRO_TEST_XR_PLUGIN_DIR;
inline const std::string kPluginPath = kPluginDir + "/libQvsNativePlugin.so";

// The recording plug-in's handle when the library has loaded it, else null.
// The test takes no reference of its own: the handle stays valid because the
// library never closes the plug-in.
inline void* LoadedPlugin() {
  void* handle = dlopen(kPluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);  // drops only the count NOLOAD added
  return handle;
}

// The recording plug-in's record; null while it is not loaded.
inline recxr::State* Plugin() {
  void* handle = LoadedPlugin();
  if (handle == nullptr) return nullptr;
  auto state = reinterpret_cast<RecXrStateFn>(dlsym(handle, "RecXr_State"));
  return state != nullptr ? state() : nullptr;
}

// A symbol of libGfxPluginKavroXRLoader.so itself, or null.
inline void* LibrarySymbol(const char* name) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&UnityPluginLoad), &info) == 0) return nullptr;
  void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  void* symbol = dlsym(library, name);
  dlclose(library);
  return symbol;
}

// The loader API map's entries, in their insertion order: identifier,
// enumerator and the library's function. A list of the tests' own, so that
// the public header's list is checked against it, not against itself.
#define KAVRO_TEST_MAP_ENTRIES(E)                                                \
  E(0, kIsZQTerrabox, isZQTerrabox)                                              \
  E(1, kGetJNIEnv, getJNIEnv)                                                    \
  E(2, kGetJavaVM, getJavaVM)                                                    \
  E(3, kGetJObject, getJObject)                                                  \
  E(4, kGetANativeWindow, getANativeWindow)                                      \
  E(5, kGetHeadTrackingType, getHeadTrackingType)                                \
  E(6, kGetVsyncData, getVsyncData)                                              \
  E(7, kGetYyOstConfig, getYyOstConfig)                                          \
  E(8, kGetZqOstConfig, getZqOstConfig)                                          \
  E(9, kGetGlassName, getGlassName)                                              \
  E(10, kIsUsbConnect, isUsbConnect)                                             \
  E(11, kGetScreenParams, getScreenParams)                                       \
  E(12, kOpenHeadTracker, openHeadTracker)                                       \
  E(13, kGetHeadPoseWithFlag, getHeadPoseWithFlag)                               \
  E(14, kCloseHeadTracker, closeHeadTracker)                                     \
  E(15, kOpenPhoneTracker, openPhoneTracker)                                     \
  E(16, kGetPhonePose, getPhonePose)                                             \
  E(17, kRecenterPhonePose, recenterPhonePose)                                   \
  E(18, kClosePhoneTracker, closePhoneTracker)                                   \
  E(19, kOpenGestureTracker, openGestureTracker)                                 \
  E(20, kCloseGestureTracker, closeGestureTracker)                               \
  E(21, kGetTrackingHandNum, getTrackingHandNum)                                 \
  E(22, kGetTrackingHandLrHand, getTrackingHandLrHand)                           \
  E(31, kGetTrackingHandSkeletonNum, getTrackingHandSkeletonNum)                 \
  E(33, kGetTrackingHandSkeletonCAM, getTrackingHandSkeletonCAM)                 \
  E(36, kGetTrackingHandRootRotationAxisCAM, getTrackingHandRootRotationAxisCAM) \
  E(34, kGetTrackingHandRootRotation, getTrackingHandRootRotation)               \
  E(41, kGetTrackingHandSkeletonRotationAll, getTrackingHandSkeletonRotationAll) \
  E(26, kGetTrackingHandPinchState, getTrackingHandPinchState)                   \
  E(27, kGetTrackingHandPinchDistance, getTrackingHandPinchDistance)             \
  E(37, kGetTrackingHandStableAnchorPoint, getTrackingHandStableAnchorPoint)     \
  E(38, kSetUseDsp, setUseDsp)                                                   \
  E(39, kSetUseFishEyeDistort, setUseFishEyeDistort)                             \
  E(40, kSetMaxHandNum, setMaxHandNum)                                           \
  E(24, kGetTrackingGestureType, getTrackingGestureType)                         \
  E(23, kGetTrackingHandOrientation, getTrackingHandOrientation)                 \
  E(25, kGetTrackingHandCombineGestureType, getTrackingHandCombineGestureType)   \
  E(42, kGetSDKType, getSDKType)                                                 \
  E(43, kGetCurrentFrameTimeStamp, getCurrentFrameTimeStamp)                     \
  E(44, kGetHistoryHeadPosePysRHS, getHistoryHeadPosePysRHS)

// The public enumerators keep their names and values, and the typed look-up
// of each gives exactly the type of the library's function.
#define KAVRO_TEST_CHECK_ENTRY(id, enumerator, function)                                       \
  static_assert(QVS::enumerator == (id), #enumerator);                                         \
  static_assert(std::is_same_v<KavroLoaderApiFunction<static_cast<QVS::LoaderApiMapping>(id)>, \
                               decltype(&::function)>,                                         \
                #function);
KAVRO_TEST_MAP_ENTRIES(KAVRO_TEST_CHECK_ENTRY)
#undef KAVRO_TEST_CHECK_ENTRY

struct MapEntry {
  int id;
  const char* function;
};

inline constexpr MapEntry kMapEntries[] = {
#define KAVRO_TEST_ENTRY(id, enumerator, function) {id, #function},
    KAVRO_TEST_MAP_ENTRIES(KAVRO_TEST_ENTRY)
#undef KAVRO_TEST_ENTRY
};
static_assert(sizeof(kMapEntries) / sizeof(kMapEntries[0]) == 40, "forty entries");

// The typed look-up of every entry finds what the map holds under its id.
template <size_t... I>
void ExpectTypedLookUps(const QVS::LoaderApiMap& map, std::index_sequence<I...>) {
  const KavroLoaderApi api(&map);
  EXPECT_EQ(api.size(), map.size());
  const void* found[] = {reinterpret_cast<const void*>(
      api.Get<static_cast<QVS::LoaderApiMapping>(kMapEntries[I].id)>())...};
  for (size_t i = 0; i < sizeof...(I); ++i) {
    const auto held = map.find(kMapEntries[i].id);
    EXPECT_EQ(found[i], held == map.end() ? nullptr : held->second) << kMapEntries[i].function;
  }
}

inline constexpr int kIdsWithoutEntry[] = {28, 29, 30, 32, 35};

// The map holds exactly the forty entries, each the address of the named
// export of the library. An id in `overridden` is expected to keep the value
// that was there before the library filled the map.
inline void ExpectFullMap(const QVS::LoaderApiMap& map, const QVS::LoaderApiMap& overridden = {}) {
  EXPECT_EQ(map.size(), 40u);
  for (const MapEntry& entry : kMapEntries) {
    SCOPED_TRACE(entry.function);
    const auto found = map.find(entry.id);
    ASSERT_NE(found, map.end()) << "no entry " << entry.id;
    const auto kept = overridden.find(entry.id);
    if (kept != overridden.end()) {
      EXPECT_EQ(found->second, kept->second);
    } else {
      void* exported = LibrarySymbol(entry.function);
      EXPECT_NE(exported, nullptr);
      EXPECT_EQ(found->second, exported);
    }
  }
  for (int id : kIdsWithoutEntry) EXPECT_EQ(map.count(id), 0u) << id;
  ExpectTypedLookUps(map, std::make_index_sequence<std::size(kMapEntries)>());
}

}  // namespace support

#endif  // KAVRO_TESTS_UNITY_PLUGIN_SUPPORT_H
