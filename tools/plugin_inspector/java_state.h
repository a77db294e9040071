// The Java state the XR plug-in leaves behind: an entry point the library
// calls runs on the app's thread, which is attached to the app's VM, and
// must return with no Java exception pending on it (one it leaves, say from
// a FindClass through the map's getJNIEnv, reaches the app's Java code
// there and throws in it). After each entry point whose function the
// plug-in has, the inspector looks at the calling thread's env, without
// attaching a thread that is not attached; it notes an exception's entry
// point and class and clears it, so that the session goes on as an app
// that survived it would.
#ifndef KAVRO_SIM_PLUGIN_INSPECTOR_JAVA_STATE_H
#define KAVRO_SIM_PLUGIN_INSPECTOR_JAVA_STATE_H

#include <string>

namespace kavro::plugininspector {

// After the plug-in's entry point `entry` returned on the calling thread.
void CheckJavaStateAfter(const char* entry);

// The check plugin.java_pending_exception, as a report line.
void AppendJavaStateCheck(std::string* out);

}  // namespace kavro::plugininspector

#endif  // KAVRO_SIM_PLUGIN_INSPECTOR_JAVA_STATE_H
