// Where the launcher package keeps its native libraries, asked of the
// Android package manager through JNI.
#ifndef KAVRO_UNITY_ANDROID_LAUNCHER_PACKAGE_H
#define KAVRO_UNITY_ANDROID_LAUNCHER_PACKAGE_H

#include <jni.h>

#include <optional>
#include <string>

namespace kavro {

struct NativeLibraryDirAnswer {
  std::optional<std::string> dir;
  // When dir is empty: the class, member or call that failed.
  const char* failed_step = nullptr;
};

// The "nativeLibraryDir" of the package named by the control class's
// "QVS_LAUNCHER_PKGNAME", through the current activity thread's application
// and its package manager. Every class, member and object is looked up again
// at each call. A step that fails (a missing class or member, a null answer,
// a Java exception such as the package not being installed) ends the query
// with that step named; no exception is left pending and every local
// reference made here is deleted.
NativeLibraryDirAnswer QueryLauncherNativeLibraryDir(JNIEnv* env);

}  // namespace kavro

#endif  // KAVRO_UNITY_ANDROID_LAUNCHER_PACKAGE_H
