// The library as a Unity native plug-in: the two entry points Unity calls,
// the native XR plug-in it loads when the graphics device comes up (see
// kavroxr/xr_plugin_api.h), and the two calls of the managed scripts that it
// forwards to that plug-in.
#ifndef KAVROXR_API_UNITY_PLUGIN_H
#define KAVROXR_API_UNITY_PLUGIN_H

#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/export.h"
#include "kavroxr/xr_plugin_api.h"

KAVRO_EXTERN_C_BEGIN

/* The native XR plug-in's entry points as the library holds them once looked
 * up. Of the bool that GetFrustumInfo answers the library reads only the byte
 * a bool occupies, and uses its lowest bit. */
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
 * the library is loaded, entries only ever added, never destroyed (the XR
 * plug-in may look entries up until the process has ended, exit handlers
 * included). */
KAVRO_EXPORT extern QVS::LoaderApiMap m_map;
#endif

#endif  // KAVROXR_API_UNITY_PLUGIN_H
