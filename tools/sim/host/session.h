// One session of the simulated glasses, in the order an Android Unity app
// drives the library: System.load (JNI_OnLoad, done by the Java side before
// the session starts), UnityPluginLoad, QVSUnity_initializeAndroid, the
// activity's surface creation, the graphics-device initialise event (the XR
// plug-in gets the map), the managed callbacks, preview start, the frame
// loop paced by the simulated vsync, preview stop, callbacks cleared,
// UnityPluginUnload and the surface's destruction. With --cycles N the steps
// from the surface's creation on run N times (session_cycles.h); only the
// last cycle unloads.
#ifndef KAVRO_SIM_HOST_SESSION_H
#define KAVRO_SIM_HOST_SESSION_H

#include <jni.h>

#include <functional>

#include "tools/sim/host/app_install.h"
#include "tools/sim/host/library_api.h"
#include "tools/sim/host/session_record.h"

namespace kavro::simhost {

struct SessionSetup {
  Options options;
  AppInstall install;
  LibraryApi library;
  // Both inspectors' reports as they stand (the end of each cycle).
  std::function<Inspection()> inspect;
};

// Set before the Java side starts the session; the session fills the record.
void PrepareSession(const SessionSetup& setup, SessionRecord* record);

// The body of the app class's native runSession(Application, QVSATWActivity):
// it runs on the Java thread that plays Unity's main thread.
void JNICALL RunSessionFromJava(JNIEnv* env, jclass, jobject application, jobject activity);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SESSION_H
