// Unity's side of the native plug-in interface, as the tests play it: one
// registry that offers a graphics interface (renderer chosen by the test,
// registered callbacks kept so the test can fire events) and, when the test
// wants, an XR trace interface that records its formatted lines.
#ifndef KAVRO_TESTS_UNITY_UNITY_DOUBLE_H
#define KAVRO_TESTS_UNITY_UNITY_DOUBLE_H

#include <string>
#include <vector>

#include "unity_plugin_interfaces.h"

namespace unity_double {

IUnityInterfaces* Registry();

void SetRenderer(UnityGfxRenderer renderer);
void OfferGraphics(bool offered);  // offered at start
void OfferTrace(bool offered);     // offered at start

// Callbacks registered and not unregistered since, in order.
std::vector<IUnityGraphicsDeviceEventCallback> Registered();
std::vector<IUnityGraphicsDeviceEventCallback> Unregistered();
int RendererQueries();
// Calls every registered callback with the event, on the calling thread.
void Fire(UnityGfxDeviceEventType event_type);

struct TraceLine {
  XRLogType type;
  std::string text;
};
std::vector<TraceLine> TraceLines();
// Texts of the trace lines; every line must have the ordinary log type.
std::vector<std::string> TraceTexts();
void ClearTrace();

}  // namespace unity_double

#endif  // KAVRO_TESTS_UNITY_UNITY_DOUBLE_H
