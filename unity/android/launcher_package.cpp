#include "unity/android/launcher_package.h"

#include "jni/scoped_jni.h"
#include "loader/java_env.h"

namespace kavro {
namespace {

constexpr const char kActivityThreadClass[] = "android/app/ActivityThread";

// Each helper clears an exception the lookup or call raised and answers
// null (or nothing) for it, so every step is checked the same way.
jmethodID MethodId(JNIEnv* env, jclass clazz, const char* name, const char* signature) {
  const jmethodID id = env->GetMethodID(clazz, name, signature);
  return ClearPendingException(env) ? nullptr : id;
}

jmethodID StaticMethodId(JNIEnv* env, jclass clazz, const char* name, const char* signature) {
  const jmethodID id = env->GetStaticMethodID(clazz, name, signature);
  return ClearPendingException(env) ? nullptr : id;
}

template <typename T = jobject>
ScopedLocalRef<T> Checked(JNIEnv* env, jobject result) {
  if (ClearPendingException(env)) {
    if (result != nullptr) env->DeleteLocalRef(result);
    result = nullptr;
  }
  return ScopedLocalRef<T>(env, static_cast<T>(result));
}

ScopedLocalRef<jclass> ClassOf(JNIEnv* env, jobject object) {
  return ScopedLocalRef<jclass>(env, env->GetObjectClass(object));
}

NativeLibraryDirAnswer Failed(const char* step) { return {std::nullopt, step}; }

// The query holds a dozen local references at once, and JNI promises room
// for only 16 in all unless asked: the event thread may already hold some.
class LocalFrame {
 public:
  LocalFrame(JNIEnv* env, jint capacity)
      : env_(env), pushed_(env->PushLocalFrame(capacity) == JNI_OK) {
    if (!pushed_) ClearPendingException(env);
  }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;
  ~LocalFrame() {
    if (pushed_) env_->PopLocalFrame(nullptr);
  }

 private:
  JNIEnv* env_;
  bool pushed_;
};

}  // namespace

NativeLibraryDirAnswer QueryLauncherNativeLibraryDir(JNIEnv* env) {
  const LocalFrame frame(env, 24);  // outlives every reference below
  // The framework classes are on the boot class path on a device;
  // FindAppClass also finds them where only the app's loader has them.
  ScopedLocalRef<jclass> thread_class = FindAppClass(env, kActivityThreadClass);
  if (!thread_class) return Failed(kActivityThreadClass);
  const jmethodID current_thread = StaticMethodId(env, thread_class.get(), "currentActivityThread",
                                                  "()Landroid/app/ActivityThread;");
  if (current_thread == nullptr) return Failed("currentActivityThread");
  ScopedLocalRef<jobject> thread =
      Checked(env, env->CallStaticObjectMethod(thread_class.get(), current_thread));
  if (!thread) return Failed("currentActivityThread");

  const jmethodID get_application =
      MethodId(env, thread_class.get(), "getApplication", "()Landroid/app/Application;");
  if (get_application == nullptr) return Failed("getApplication");
  ScopedLocalRef<jobject> application =
      Checked(env, env->CallObjectMethod(thread.get(), get_application));
  if (!application) return Failed("getApplication");

  ScopedLocalRef<jclass> application_class = ClassOf(env, application.get());
  const jmethodID get_package_manager = MethodId(env, application_class.get(), "getPackageManager",
                                                 "()Landroid/content/pm/PackageManager;");
  if (get_package_manager == nullptr) return Failed("getPackageManager");
  ScopedLocalRef<jobject> package_manager =
      Checked(env, env->CallObjectMethod(application.get(), get_package_manager));
  if (!package_manager) return Failed("getPackageManager");

  ScopedLocalRef<jclass> manager_class = ClassOf(env, package_manager.get());
  const jmethodID get_application_info =
      MethodId(env, manager_class.get(), "getApplicationInfo",
               "(Ljava/lang/String;I)Landroid/content/pm/ApplicationInfo;");
  if (get_application_info == nullptr) return Failed("getApplicationInfo");
  // Read from the framework each time, never built in.
  const jfieldID flags_field =
      env->GetStaticFieldID(manager_class.get(), "GET_SHARED_LIBRARY_FILES", "I");
  if (ClearPendingException(env) || flags_field == nullptr) {
    return Failed("GET_SHARED_LIBRARY_FILES");
  }
  const jint flags = env->GetStaticIntField(manager_class.get(), flags_field);

  ScopedLocalRef<jclass> control_class = FindAppClass(env, kControlClass);
  if (!control_class) return Failed(kControlClass);
  const jfieldID package_field =
      env->GetStaticFieldID(control_class.get(), "QVS_LAUNCHER_PKGNAME", "Ljava/lang/String;");
  if (ClearPendingException(env) || package_field == nullptr) {
    return Failed("QVS_LAUNCHER_PKGNAME");
  }
  ScopedLocalRef<jstring> package_name =
      Checked<jstring>(env, env->GetStaticObjectField(control_class.get(), package_field));
  if (!package_name) return Failed("QVS_LAUNCHER_PKGNAME");

  // Throws when the launcher package is not installed.
  ScopedLocalRef<jobject> application_info =
      Checked(env, env->CallObjectMethod(package_manager.get(), get_application_info,
                                         package_name.get(), flags));
  if (!application_info) return Failed("getApplicationInfo");

  ScopedLocalRef<jclass> info_class = ClassOf(env, application_info.get());
  const jfieldID dir_field =
      env->GetFieldID(info_class.get(), "nativeLibraryDir", "Ljava/lang/String;");
  if (ClearPendingException(env) || dir_field == nullptr) return Failed("nativeLibraryDir");
  ScopedLocalRef<jstring> dir =
      Checked<jstring>(env, env->GetObjectField(application_info.get(), dir_field));
  if (!dir) return Failed("nativeLibraryDir");
  ScopedUtfChars chars(env, dir.get());
  if (chars.get() == nullptr) return Failed("nativeLibraryDir");
  return {std::string(chars.get()), nullptr};
}

}  // namespace kavro
