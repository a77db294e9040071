// The few parts of Unity's native plug-in interfaces this library uses,
// declared from Unity's published binary interface (plain C calling
// convention on Android and Linux). Interfaces are structs of function
// pointers, fetched from the registry by a 128-bit GUID passed by value.
#ifndef KAVRO_PLATFORM_UNITY_PLUGIN_INTERFACES_H
#define KAVRO_PLATFORM_UNITY_PLUGIN_INTERFACES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct UnityInterfaceGUID {
  uint64_t high;
  uint64_t low;
} UnityInterfaceGUID;

// Every interface is reached through a pointer of this opaque type.
typedef struct IUnityInterface IUnityInterface;

typedef struct IUnityInterfaces {
  IUnityInterface* (*GetInterface)(UnityInterfaceGUID guid);
  void (*RegisterInterface)(UnityInterfaceGUID guid, IUnityInterface* ptr);
  IUnityInterface* (*GetInterfaceSplit)(uint64_t guid_high, uint64_t guid_low);
  void (*RegisterInterfaceSplit)(uint64_t guid_high, uint64_t guid_low, IUnityInterface* ptr);
} IUnityInterfaces;

// Renderers (a 32-bit enumeration); only the null renderer changes what the
// library does.
typedef int32_t UnityGfxRenderer;
enum {
  kUnityGfxRendererNull = 4,
  kUnityGfxRendererOpenGLES20 = 8,
  kUnityGfxRendererOpenGLES30 = 11,
  kUnityGfxRendererVulkan = 21,
};

// Graphics-device events (a 32-bit enumeration).
typedef int32_t UnityGfxDeviceEventType;
enum {
  kUnityGfxDeviceEventInitialize = 0,
  kUnityGfxDeviceEventShutdown = 1,
  kUnityGfxDeviceEventBeforeReset = 2,
  kUnityGfxDeviceEventAfterReset = 3,
};

typedef void (*IUnityGraphicsDeviceEventCallback)(UnityGfxDeviceEventType event_type);

// The first three members of the graphics interface, the ones used here.
typedef struct IUnityGraphics {
  UnityGfxRenderer (*GetRenderer)(void);
  void (*RegisterDeviceEventCallback)(IUnityGraphicsDeviceEventCallback callback);
  void (*UnregisterDeviceEventCallback)(IUnityGraphicsDeviceEventCallback callback);
} IUnityGraphics;

// XR trace log types.
typedef int32_t XRLogType;
enum {
  kXRLogTypeError = 0,
  kXRLogTypeAssert = 1,
  kXRLogTypeWarning = 2,
  kXRLogTypeLog = 3,
  kXRLogTypeException = 4,
  kXRLogTypeDebug = 5,
};

typedef struct IUnityXRTrace {
  void (*Trace)(XRLogType log_type, const char* format, ...);
} IUnityXRTrace;

#ifdef __cplusplus
}  // extern "C"

inline constexpr UnityInterfaceGUID kUnityGraphicsGuid{0x7CBA0A9CA4DDB544ULL,
                                                       0x8C5AD4926EB17B11ULL};
inline constexpr UnityInterfaceGUID kUnityXRTraceGuid{0xC633A7C9398B4A95ULL, 0xC225399ED5A2328FULL};

static_assert(sizeof(UnityInterfaceGUID) == 16, "a GUID is two 64-bit halves");
static_assert(offsetof(UnityInterfaceGUID, low) == 8, "high comes first");
static_assert(sizeof(IUnityInterfaces) == 4 * sizeof(void*), "four entries");
static_assert(offsetof(IUnityGraphics, UnregisterDeviceEventCallback) == 2 * sizeof(void*),
              "graphics members in order");
static_assert(sizeof(UnityGfxRenderer) == 4 && sizeof(UnityGfxDeviceEventType) == 4,
              "32-bit enumerations");
#endif

#endif  // KAVRO_PLATFORM_UNITY_PLUGIN_INTERFACES_H
