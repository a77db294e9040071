// Interfaces fetched from Unity's registry. Every fetch tolerates a missing
// registry, a registry without GetInterface and an interface Unity does not
// offer: each gives null, and the callers then skip what needs it.
#ifndef KAVRO_UNITY_ANDROID_UNITY_REGISTRY_H
#define KAVRO_UNITY_ANDROID_UNITY_REGISTRY_H

#include "unity_plugin_interfaces.h"

namespace kavro::unity {

template <typename Interface>
Interface* FetchInterface(const IUnityInterfaces* registry, UnityInterfaceGUID guid) {
  if (registry == nullptr || registry->GetInterface == nullptr) return nullptr;
  return reinterpret_cast<Interface*>(registry->GetInterface(guid));
}

inline IUnityGraphics* FetchGraphics(const IUnityInterfaces* registry) {
  return FetchInterface<IUnityGraphics>(registry, kUnityGraphicsGuid);
}

inline IUnityXRTrace* FetchXrTrace(const IUnityInterfaces* registry) {
  return FetchInterface<IUnityXRTrace>(registry, kUnityXRTraceGuid);
}

// The registry given to UnityPluginLoad, or null.
IUnityInterfaces* CurrentRegistry();

}  // namespace kavro::unity

#endif  // KAVRO_UNITY_ANDROID_UNITY_REGISTRY_H
