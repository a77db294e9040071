/*
 * Asks the Android framework through JNI where the launcher package's native libraries are. The
 * path runs from the current ActivityThread to its Application, on to the PackageManager, and then
 * to the package's ApplicationInfo, whose nativeLibraryDir field holds the answer. Each step needs
 * the object found before it, so the first missing class, member or result ends the query with the
 * name of that step and no directory.
 */
#include "unity/android/launcher_package.h"

#include "jni/class_lookup.h"
#include "jni/control_class.h"
#include "jni/member_lookup.h"
#include "jni/scoped_jni.h"

namespace kavro {
namespace {

constexpr const char kActivityThreadClass[] = "android/app/ActivityThread";

ScopedLocalRef<jclass> ClassOf(JNIEnv* env, jobject object) {
  return ScopedLocalRef<jclass>(env, env->GetObjectClass(object));
}

// One name can stand for two failures: "getApplication" is given both when the method is not found
// and when the call yields no object.
NativeLibraryDirAnswer Failed(const char* step) { return {std::nullopt, step}; }

}  // namespace

NativeLibraryDirAnswer QueryLauncherNativeLibraryDir(JNIEnv* env) {
  // The query holds a dozen local references at once.
  const ScopedLocalFrame frame(env, 24);  // outlives every reference below
  // The framework classes are on the boot class path on a device;
  // FindAppClass also finds them where only the app's loader has them.
  ScopedLocalRef<jclass> thread_class = FindAppClass(env, kActivityThreadClass);
  if (!thread_class) return Failed(kActivityThreadClass);
  const jmethodID current_thread = StaticMethodId(env, thread_class.get(), "currentActivityThread",
                                                  "()Landroid/app/ActivityThread;");
  if (current_thread == nullptr) return Failed("currentActivityThread");
  ScopedLocalRef<jobject> thread =
      CheckedResult(env, env->CallStaticObjectMethod(thread_class.get(), current_thread));
  if (!thread) return Failed("currentActivityThread");

  const jmethodID get_application =
      MethodId(env, thread_class.get(), "getApplication", "()Landroid/app/Application;");
  if (get_application == nullptr) return Failed("getApplication");
  ScopedLocalRef<jobject> application =
      CheckedResult(env, env->CallObjectMethod(thread.get(), get_application));
  if (!application) return Failed("getApplication");

  ScopedLocalRef<jclass> application_class = ClassOf(env, application.get());
  const jmethodID get_package_manager = MethodId(env, application_class.get(), "getPackageManager",
                                                 "()Landroid/content/pm/PackageManager;");
  if (get_package_manager == nullptr) return Failed("getPackageManager");
  ScopedLocalRef<jobject> package_manager =
      CheckedResult(env, env->CallObjectMethod(application.get(), get_package_manager));
  if (!package_manager) return Failed("getPackageManager");

  // The object's own class is a concrete subclass of the abstract PackageManager. JNI look-ups
  // also search superclasses, so inherited methods and the static flag below are found through it.
  ScopedLocalRef<jclass> manager_class = ClassOf(env, package_manager.get());
  const jmethodID get_application_info =
      MethodId(env, manager_class.get(), "getApplicationInfo",
               "(Ljava/lang/String;I)Landroid/content/pm/ApplicationInfo;");
  if (get_application_info == nullptr) return Failed("getApplicationInfo");
  // Read from the framework each time, never built in.
  const jfieldID flags_field =
      StaticFieldId(env, manager_class.get(), "GET_SHARED_LIBRARY_FILES", "I");
  if (flags_field == nullptr) return Failed("GET_SHARED_LIBRARY_FILES");
  const jint flags = env->GetStaticIntField(manager_class.get(), flags_field);

  const control::LauncherPackage package = control::LauncherPackageName(env);
  // Passes on the inner step's name, so the caller learns which part of the name look-up failed.
  if (!package.name) return Failed(package.failed_step);
  // Only an alias: package owns the reference and has to stay in scope until the call below is
  // done.
  const ScopedLocalRef<jstring>& package_name = package.name;

  // Throws when the launcher package is not installed.
  ScopedLocalRef<jobject> application_info =
      CheckedResult(env, env->CallObjectMethod(package_manager.get(), get_application_info,
                                               package_name.get(), flags));
  if (!application_info) return Failed("getApplicationInfo");

  ScopedLocalRef<jclass> info_class = ClassOf(env, application_info.get());
  const jfieldID dir_field =
      FieldId(env, info_class.get(), "nativeLibraryDir", "Ljava/lang/String;");
  if (dir_field == nullptr) return Failed("nativeLibraryDir");
  ScopedLocalRef<jstring> dir =
      CheckedResult<jstring>(env, env->GetObjectField(application_info.get(), dir_field));
  if (!dir) return Failed("nativeLibraryDir");
  ScopedUtfChars chars(env, dir.get());
  // Getting the characters can fail even for a non-null string, for instance when memory runs out,
  // and a std::string must not be built from null.
  if (chars.get() == nullptr) return Failed("nativeLibraryDir");
  // The path is copied into the std::string before chars and the local references are released on
  // return. A null step marks success.
  return {std::string(chars.get()), nullptr};
}

}  // namespace kavro
