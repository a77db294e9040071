/*
 * Plays the host side of the plug-in interface with plain functions over file-level state that one
 * mutex guards. The code under test gets the table from Registry(), asks it for an interface by
 * GUID, and calls through the graphics or trace table it receives, which records the call. Tests
 * steer the answers with the setters and read the record back as copies. The state lasts as long
 * as the process, and ClearTrace empties only the trace, so a changed renderer or offer stays
 * changed until it is set back.
 */
#include "tests/unity/unity_double.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace unity_double {
namespace {

// Events may be fired from a thread of the test's own.
std::mutex g_mutex;
UnityGfxRenderer g_renderer = kUnityGfxRendererOpenGLES30;
bool g_graphics_offered = true;
bool g_trace_offered = true;
int g_renderer_queries = 0;
std::vector<IUnityGraphicsDeviceEventCallback> g_registered;
std::vector<IUnityGraphicsDeviceEventCallback> g_unregistered;
std::vector<TraceLine> g_trace;

UnityGfxRenderer GetRenderer() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_renderer_queries;
  return g_renderer;
}

void RegisterCallback(IUnityGraphicsDeviceEventCallback callback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_registered.push_back(callback);
}

// Every call is recorded, even for a callback that was never registered. Only the first match is
// erased: a callback registered twice and unregistered once still gets events once.
void UnregisterCallback(IUnityGraphicsDeviceEventCallback callback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_unregistered.push_back(callback);
  auto found = std::find(g_registered.begin(), g_registered.end(), callback);
  if (found != g_registered.end()) g_registered.erase(found);
}

// Formats on the caller's stack before taking the lock. Text beyond 1023 characters is cut, since
// vsnprintf keeps the last byte for the terminator.
void Trace(XRLogType type, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_trace.push_back({type, text});
}

IUnityGraphics g_graphics{&GetRenderer, &RegisterCallback, &UnregisterCallback};
IUnityXRTrace g_xr_trace{&Trace};

bool SameGuid(UnityInterfaceGUID a, UnityInterfaceGUID b) {
  return a.high == b.high && a.low == b.low;
}

IUnityInterface* GetInterface(UnityInterfaceGUID guid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The offer is looked up at each query, so withdrawing it affects later queries only; a pointer
  // already handed out keeps working.
  if (g_graphics_offered && SameGuid(guid, kUnityGraphicsGuid)) {
    return reinterpret_cast<IUnityInterface*>(&g_graphics);
  }
  if (g_trace_offered && SameGuid(guid, kUnityXRTraceGuid)) {
    return reinterpret_cast<IUnityInterface*>(&g_xr_trace);
  }
  return nullptr;
}

void RegisterInterface(UnityInterfaceGUID, IUnityInterface*) {
  ADD_FAILURE() << "the library registers no interface";
}

IUnityInterface* GetInterfaceSplit(uint64_t high, uint64_t low) {
  // Takes no lock here: GetInterface locks the mutex itself, and it is not recursive.
  return GetInterface(UnityInterfaceGUID{high, low});
}

void RegisterInterfaceSplit(uint64_t, uint64_t, IUnityInterface*) {
  ADD_FAILURE() << "the library registers no interface";
}

IUnityInterfaces g_registry{&GetInterface, &RegisterInterface, &GetInterfaceSplit,
                            &RegisterInterfaceSplit};

}  // namespace

IUnityInterfaces* Registry() { return &g_registry; }

void SetRenderer(UnityGfxRenderer renderer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_renderer = renderer;
}

void OfferGraphics(bool offered) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_graphics_offered = offered;
}

void OfferTrace(bool offered) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_trace_offered = offered;
}

std::vector<IUnityGraphicsDeviceEventCallback> Registered() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_registered;
}

std::vector<IUnityGraphicsDeviceEventCallback> Unregistered() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_unregistered;
}

int RendererQueries() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_renderer_queries;
}

void Fire(UnityGfxDeviceEventType event_type) {
  // Registered() returns a copy and has released the mutex before the first callback runs. A
  // callback may therefore query the renderer, trace or unregister itself without deadlock; what
  // it changes in the list counts from the next Fire.
  for (IUnityGraphicsDeviceEventCallback callback : Registered()) callback(event_type);
}

std::vector<TraceLine> TraceLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_trace;
}

std::vector<std::string> TraceTexts() {
  std::vector<std::string> texts;
  for (const TraceLine& line : TraceLines()) {
    EXPECT_EQ(line.type, kXRLogTypeLog) << line.text;
    texts.push_back(line.text);
  }
  return texts;
}

void ClearTrace() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_trace.clear();
}

}  // namespace unity_double
