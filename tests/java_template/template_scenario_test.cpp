// The app's Java side as the Unity package's template writes it, shrunk and
// renamed by ProGuard under the package's keep rules, against the library:
// initialisation finds the runtime through the control class, the timewarp
// activity binds its natives and hands over its surface, the properties
// round-trip, a pause with the screen off keeps the head tracker open, and
// the launcher field leads Unity's graphics-device start to the XR plug-in.
// One scenario, in order.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"
#include "tests/unity/plugin_support.h"
#include "tests/unity/unity_double.h"

namespace {

constexpr char kContext[] = "android.content.Context";
constexpr char kActivity[] = "com.kavro.qvsunityplugin.atw.QVSATWActivity";
constexpr char kPackageManager[] = "android.content.pm.PackageManager";

// A folder of this process under TMPDIR, removed when the scenario ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::filesystem::path(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") /
            ("kavro-template-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

jobject Global(JNIEnv* env, jobject local) {
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  return global;
}

// Fails the test on a pending Java exception, which it prints and clears so
// that the scenario goes on (and cleans up) rather than ends in the JVM.
void ExpectNoException(JNIEnv* env, const char* what) {
  if (!env->ExceptionCheck()) return;
  env->ExceptionDescribe();
  env->ExceptionClear();
  ADD_FAILURE() << what << " threw";
}

// Calls a no-argument void method (of any access) of an app object.
void CallVoid(jobject object, const char* name) {
  JNIEnv* env = rig::Env();
  jclass cls = env->GetObjectClass(object);
  env->CallVoidMethod(object, env->GetMethodID(cls, name, "()V"));
  ExpectNoException(env, name);
  env->DeleteLocalRef(cls);
}

std::string ScriptsText(const char* (*getter)()) {
  std::string text;
  rig::OnScriptsThread([&](JNIEnv*) {
    const char* answer = getter();
    text = answer != nullptr ? answer : "(null)";
  });
  return text;
}

class Template : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchFolder();
    rig::LoadLibraryFromJava();
    rig::SetStaticString(kContext, "nativeLibraryDir", KAVRO_TEST_NATIVE_LIB_DIR);
    rig::SetStaticString(kContext, "filesDir", scratch_->path().c_str());
    JNIEnv* env = rig::Env();
    power_ = Global(env, rig::NewAppObject(env, "android.os.PowerManager"));
    jclass context_class = rig::AppClass(kContext);
    env->SetStaticObjectField(
        context_class, env->GetStaticFieldID(context_class, "powerService", "Ljava/lang/Object;"),
        power_);
    env->DeleteGlobalRef(context_class);
    context_ = Global(env, rig::NewAppObject(env, kContext));
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void TearDown() override {
    EXPECT_FALSE(rig::MainEnv()->ExceptionCheck()) << "a Java exception was left pending";
  }

  static void SetInteractive(bool on) {
    JNIEnv* env = rig::Env();
    jclass cls = env->GetObjectClass(power_);
    env->SetBooleanField(power_, env->GetFieldID(cls, "interactive", "Z"), on);
    env->DeleteLocalRef(cls);
  }

  static ScratchFolder* scratch_;
  static jobject power_;
  static jobject context_;
  static jobject activity_;
  static jobject view_;
};
ScratchFolder* Template::scratch_ = nullptr;
jobject Template::power_ = nullptr;
jobject Template::context_ = nullptr;
jobject Template::activity_ = nullptr;
jobject Template::view_ = nullptr;

TEST_F(Template, InitialisationLoadsTheRuntimeFromTheAppsLibraryDirectory) {
  rig::ClearLogs();
  rig::OnScriptsThread([&](JNIEnv* env) {
    QVSUnity_initializeAndroid(context_);
    EXPECT_FALSE(env->ExceptionCheck());
  });
  EXPECT_EQ(rig::CountLog(4, "loader_api", std::string("lib_path-") + KAVRO_TEST_NATIVE_LIB_DIR), 1)
      << "getNativeLibPath did not answer the context's native library directory";
  EXPECT_EQ(rig::CountLog(4, "loader_api", "addRuntimeApi succeed"), 1)
      << "no runtime: getSoList named no readable preload list";
  EXPECT_NE(handleRuntimeApi, nullptr);
  EXPECT_TRUE(std::filesystem::exists(scratch_->path() / "kavro-preload.txt"));
  EXPECT_EQ(ScriptsText(getSDKType), "qvs");
}

TEST_F(Template, TheActivityBindsItsNativesAndHandsOverItsSurface) {
  JNIEnv* env = rig::Env();
  // Creating the activity runs its System.loadLibrary of the library.
  activity_ = Global(env, rig::NewAppObject(env, kActivity));
  ASSERT_NE(activity_, nullptr);
  jclass cls = env->GetObjectClass(activity_);
  env->CallVoidMethod(activity_, env->GetMethodID(cls, "onCreate", "(Landroid/os/Bundle;)V"),
                      nullptr);
  ExpectNoException(env, "onCreate");
  jobject view = env->CallObjectMethod(
      activity_, env->GetMethodID(cls, "contentView", "()Landroid/view/View;"));
  ExpectNoException(env, "contentView");
  view_ = Global(env, view);
  env->DeleteLocalRef(cls);
  ASSERT_NE(view_, nullptr);

  CallVoid(view_, "create");
  EXPECT_NE(getANativeWindow(), nullptr) << "nativeCreateSurface did not reach the library";
  EXPECT_EQ(rig::JniWarnings(), "");
}

TEST_F(Template, PropertiesRoundTripThroughTheControlClass) {
  std::string answer;
  rig::OnScriptsThread([&](JNIEnv*) {
    setPropertiesValue("glasses.mode", "cinema");
    const char* value = getPropertiesValue("glasses.mode");
    answer = value != nullptr ? value : "(null)";
  });
  EXPECT_EQ(answer, "cinema");
}

TEST_F(Template, APauseWithTheScreenOffKeepsTheHeadTrackerOpen) {
  rig::OnScriptsThread([&](JNIEnv*) { openHeadTracker(); });
  ASSERT_TRUE(isHeadTrackerInit);

  SetInteractive(false);
  CallVoid(activity_, "onPause");
  rig::OnScriptsThread([&](JNIEnv*) { closeHeadTracker(); });
  EXPECT_TRUE(isHeadTrackerInit) << "isScreenOffPause did not report the screen-off pause";

  SetInteractive(true);
  CallVoid(activity_, "onResume");
  rig::OnScriptsThread([&](JNIEnv*) { closeHeadTracker(); });
  EXPECT_FALSE(isHeadTrackerInit);
}

TEST_F(Template, TheLauncherFieldLeadsTheDeviceStartToTheXrPlugin) {
  const std::string launcher =
      rig::GetStaticString("com.google.cardboard.sdk.qvsagl.QvsAglCtrl", "QVS_LAUNCHER_PKGNAME");
  rig::SetStaticString(kPackageManager, "installedPackage", launcher.c_str());
  rig::SetStaticString(kPackageManager, "installedLibraryDir", support::kPluginDir.c_str());
  UnityPluginLoad(unity_double::Registry());
  unity_double::SetRenderer(kUnityGfxRendererOpenGLES30);
  unity_double::Fire(kUnityGfxDeviceEventInitialize);
  EXPECT_NE(support::LoadedPlugin(), nullptr)
      << "the XR plug-in was not found through QVS_LAUNCHER_PKGNAME (" << launcher << ")";
}

TEST_F(Template, TheSurfaceGoesBack) {
  CallVoid(view_, "destroy");
  EXPECT_EQ(getANativeWindow(), nullptr);
}

}  // namespace
