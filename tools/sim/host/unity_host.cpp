/*
 * Serves a static table of function pointers through which a plug-in finds two interfaces by GUID:
 * graphics and XR trace. Callbacks registered through the graphics interface collect in a
 * mutex-guarded list, and FireDeviceEvent calls them in registration order. Trace calls are
 * formatted here and passed to LogSink with an Android priority. Lookups are counted in an atomic,
 * outside the lock.
 */
#include "tools/sim/host/unity_host.h"

#include <android/log.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "tools/sim/host/log_sink.h"

namespace kavro::simhost {
namespace {

std::mutex g_mutex;
std::vector<IUnityGraphicsDeviceEventCallback> g_callbacks;
std::atomic<int> g_requests{0};

bool SameGuid(const UnityInterfaceGUID& a, const UnityInterfaceGUID& b) {
  return a.high == b.high && a.low == b.low;
}

UnityGfxRenderer GetRenderer() { return kUnityGfxRendererOpenGLES30; }

void RegisterDeviceEventCallback(IUnityGraphicsDeviceEventCallback callback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (callback != nullptr) g_callbacks.push_back(callback);
}

// Removes every equal entry: a callback registered twice is called twice per event, yet one
// unregister drops both.
void UnregisterDeviceEventCallback(IUnityGraphicsDeviceEventCallback callback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_callbacks.erase(std::remove(g_callbacks.begin(), g_callbacks.end(), callback),
                    g_callbacks.end());
}

int PriorityOf(XRLogType type) {
  switch (type) {
    case kXRLogTypeError:
    case kXRLogTypeAssert:
    case kXRLogTypeException:
      return ANDROID_LOG_ERROR;
    case kXRLogTypeWarning:
      return ANDROID_LOG_WARN;
    case kXRLogTypeDebug:
      return ANDROID_LOG_DEBUG;
    default:
      return ANDROID_LOG_INFO;
  }
}

void Trace(XRLogType type, const char* format, ...) {
  if (format == nullptr) return;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  // Text beyond 2047 characters is cut, as the last byte of the buffer holds the terminator.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  LogSink::Add(PriorityOf(type), kXrTraceTag, buffer);
}

IUnityGraphics g_graphics{&GetRenderer, &RegisterDeviceEventCallback,
                          &UnregisterDeviceEventCallback};
IUnityXRTrace g_trace{&Trace};

// Unknown GUIDs get nullptr but still count as requests. The split form comes through here, so it
// counts once.
IUnityInterface* GetInterface(UnityInterfaceGUID guid) {
  g_requests.fetch_add(1);
  if (SameGuid(guid, kUnityGraphicsGuid)) return reinterpret_cast<IUnityInterface*>(&g_graphics);
  if (SameGuid(guid, kUnityXRTraceGuid)) return reinterpret_cast<IUnityInterface*>(&g_trace);
  return nullptr;
}

void RegisterInterface(UnityInterfaceGUID, IUnityInterface*) {}

IUnityInterface* GetInterfaceSplit(uint64_t high, uint64_t low) {
  return GetInterface(UnityInterfaceGUID{high, low});
}

void RegisterInterfaceSplit(uint64_t, uint64_t, IUnityInterface*) {}

IUnityInterfaces g_registry{&GetInterface, &RegisterInterface, &GetInterfaceSplit,
                            &RegisterInterfaceSplit};

}  // namespace

IUnityInterfaces* UnityHost::Registry() { return &g_registry; }

void UnityHost::FireDeviceEvent(UnityGfxDeviceEventType event) {
  std::vector<IUnityGraphicsDeviceEventCallback> callbacks;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The mutex is not recursive, so the callbacks run on a copy after it is released; a callback
    // can then register or unregister without deadlock. Such changes show from the next event on:
    // one removed meanwhile is still called in this round.
    callbacks = g_callbacks;
  }
  for (IUnityGraphicsDeviceEventCallback callback : callbacks) callback(event);
}

int UnityHost::RegisteredCallbacks() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(g_callbacks.size());
}

int UnityHost::InterfaceRequests() { return g_requests.load(); }

}  // namespace kavro::simhost
