// Unity as the library sees it: the interface registry handed to
// UnityPluginLoad, with a graphics interface that reports an OpenGL ES 3
// renderer and keeps the registered device-event callbacks, and an XR trace
// interface whose lines go to the log sink.
#ifndef KAVRO_SIM_HOST_UNITY_HOST_H
#define KAVRO_SIM_HOST_UNITY_HOST_H

#include "unity_plugin_interfaces.h"

namespace kavro::simhost {

class UnityHost {
 public:
  static IUnityInterfaces* Registry();
  // Delivers a graphics-device event to every registered callback, on the
  // calling thread, as Unity does on its graphics thread.
  static void FireDeviceEvent(UnityGfxDeviceEventType event);
  static int RegisteredCallbacks();
  static int InterfaceRequests();
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_UNITY_HOST_H
