// Entry points defined with parameters other than their prototypes', in a
// C++ source: each becomes an overload of its entry point, exported under a
// mangled name the library never finds. Each entry-point check turns its
// overload into a compile error.
#include <map>

#include "kavroxr/runtime_api.h"
#include "kavroxr/xr_plugin_api.h"

// The two fixed environment arguments left out.
void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java_env) {
  (void)table;
  (void)java_env;
}

// The map taken as what it is, instead of the prototype's void*.
void LoadXrSubsystems(IUnityInterfaces* unity_interfaces, std::map<int, void*>* map) {
  (void)unity_interfaces;
  (void)map;
}

#ifdef CHECK_RUNTIME_ENTRY_POINTS
KAVRO_CHECK_RUNTIME_ENTRY_POINTS();
#endif
#ifdef CHECK_XR_PLUGIN_ENTRY_POINTS
KAVRO_CHECK_XR_PLUGIN_ENTRY_POINTS();
#endif
