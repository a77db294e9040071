// What the Unity plug-in scenarios share: the recording XR plug-in's record,
// the library's own symbols, and the loader API map's expected entries.
#ifndef KAVRO_TESTS_UNITY_PLUGIN_SUPPORT_H
#define KAVRO_TESTS_UNITY_PLUGIN_SUPPORT_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "kavroxr/loader_api.h"
#include "unity/xr_plugin/recording_xr_plugin.h"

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

struct MapEntry {
  int id;
  const char* function;
};

// The loader API map's entries, in their insertion order.
inline constexpr MapEntry kMapEntries[] = {
    {0, "isZQTerrabox"},
    {1, "getJNIEnv"},
    {2, "getJavaVM"},
    {3, "getJObject"},
    {4, "getANativeWindow"},
    {5, "getHeadTrackingType"},
    {6, "getVsyncData"},
    {7, "getYyOstConfig"},
    {8, "getZqOstConfig"},
    {9, "getGlassName"},
    {10, "isUsbConnect"},
    {11, "getScreenParams"},
    {12, "openHeadTracker"},
    {13, "getHeadPoseWithFlag"},
    {14, "closeHeadTracker"},
    {15, "openPhoneTracker"},
    {16, "getPhonePose"},
    {17, "recenterPhonePose"},
    {18, "closePhoneTracker"},
    {19, "openGestureTracker"},
    {20, "closeGestureTracker"},
    {21, "getTrackingHandNum"},
    {22, "getTrackingHandLrHand"},
    {31, "getTrackingHandSkeletonNum"},
    {33, "getTrackingHandSkeletonCAM"},
    {36, "getTrackingHandRootRotationAxisCAM"},
    {34, "getTrackingHandRootRotation"},
    {41, "getTrackingHandSkeletonRotationAll"},
    {26, "getTrackingHandPinchState"},
    {27, "getTrackingHandPinchDistance"},
    {37, "getTrackingHandStableAnchorPoint"},
    {38, "setUseDsp"},
    {39, "setUseFishEyeDistort"},
    {40, "setMaxHandNum"},
    {24, "getTrackingGestureType"},
    {23, "getTrackingHandOrientation"},
    {25, "getTrackingHandCombineGestureType"},
    {42, "getSDKType"},
    {43, "getCurrentFrameTimeStamp"},
    {44, "getHistoryHeadPosePysRHS"},
};
static_assert(sizeof(kMapEntries) / sizeof(kMapEntries[0]) == 40, "forty entries");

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
}

}  // namespace support

#endif  // KAVRO_TESTS_UNITY_PLUGIN_SUPPORT_H
