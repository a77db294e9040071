// The library as a Unity native plug-in: the two entry points Unity calls,
// the native XR plug-in it loads when the graphics device comes up, and the
// two calls of the managed scripts that it forwards to that plug-in.
//
// For XR plug-in authors: the plug-in "libQvsNativePlugin.so" exports, with
// C linkage,
//   void LoadXrSubsystems(IUnityInterfaces* registry, void* loader_api_map);
//   void UnLoadXrSubsystems(void);
//   bool GetFrustumInfo(void* a, void* b);
//   void SetKeyEventToInput(int32_t a, int32_t b);
// "LoadXrSubsystems" is called on every graphics-device initialisation with
// Unity's registry and a pointer to the QVS::LoaderApiMap m_map
// (kavroxr/loader_api_map.h), which stays valid until the process ends.
#ifndef KAVROXR_API_UNITY_PLUGIN_H
#define KAVROXR_API_UNITY_PLUGIN_H

#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/export.h"
#include "kavroxr/loader_api_map.h"

/* Unity's interface registry; its members are only used inside the library. */
typedef struct IUnityInterfaces IUnityInterfaces;

KAVRO_EXTERN_C_BEGIN

/* The native XR plug-in's entry points. GetFrustumInfo answers a bool, of
 * which the library reads only the byte a bool occupies and uses its lowest
 * bit. */
typedef void (*KavroLoadXrSubsystemsFn)(IUnityInterfaces* unity_interfaces, void* loader_api_map);
typedef void (*KavroUnLoadXrSubsystemsFn)(void);
typedef uint8_t (*KavroGetFrustumInfoFn)(void* a, void* b);
typedef void (*KavroSetKeyEventToInputFn)(int32_t a, int32_t b);

/* The registry given to UnityPluginLoad; null before it and after
 * UnityPluginUnload. */
KAVRO_EXPORT extern IUnityInterfaces* unityInterfaces;
/* Result of the last dlopen of the native XR plug-in (null when it failed).
 * The plug-in is never closed. */
KAVRO_EXPORT extern void* apiHandle;
/* The plug-in's entry points as last resolved; null when not found. */
KAVRO_EXPORT extern KavroLoadXrSubsystemsFn loadXrSubsystems;
KAVRO_EXPORT extern KavroUnLoadXrSubsystemsFn unLoadXrSubsystems;
KAVRO_EXPORT extern KavroGetFrustumInfoFn getFrustumInfo;
KAVRO_EXPORT extern KavroSetKeyEventToInputFn setKeyEventToInput;

/* Stores the registry and registers the graphics-device event callback. */
KAVRO_EXPORT void UnityPluginLoad(IUnityInterfaces* unity_interfaces);
/* Lets the XR plug-in unload its subsystems, unregisters the callback and
 * forgets the registry. The XR plug-in stays loaded. */
KAVRO_EXPORT void UnityPluginUnload(void);

/* The XR plug-in's "GetFrustumInfo" with a and b unchanged; false while it
 * has none. */
KAVRO_EXPORT bool get_frustum(void* a, void* b);
/* The XR plug-in's "SetKeyEventToInput" with a and b unchanged; nothing
 * while it has none. */
KAVRO_EXPORT void setKeyEvent(int32_t a, int32_t b);

KAVRO_EXTERN_C_END

#ifdef __cplusplus
/* The loader API map handed to "LoadXrSubsystems": constructed empty when
 * the library is loaded, entries only ever added, destroyed at process exit. */
KAVRO_EXPORT extern QVS::LoaderApiMap m_map;
#endif

#endif  // KAVROXR_API_UNITY_PLUGIN_H
