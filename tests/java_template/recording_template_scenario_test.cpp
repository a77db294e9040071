// The template's control class switched to recording (RECORD_ON_THE_GLASSES),
// shrunk and renamed by ProGuard under the package's keep rules, against the
// library, in the layout of an app that records on the glasses: the app's native library directory
// holds the inspector as libQvsRuntime.so and nothing beside it to inspect; the "maker's" runtime
// is in the launcher package's native library directory. The library loads the inspector from the
// app's folder; the inspector, called before any call that brings a Java env, finds the maker's
// runtime through the environment variable the control class set, forwards to it, and records the
// session into the capture the settings name.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"
#include "tools/capture/capture_reader.h"
#include "tools/inspector/inspector_report.h"

namespace {

constexpr char kContext[] = "android.content.Context";
constexpr char kPackageManager[] = "android.content.pm.PackageManager";
constexpr char kControl[] = "com.google.cardboard.sdk.qvsagl.QvsAglCtrl";

// The framework's Os.setenv, as the device's does it: the process's setenv.
void JNICALL OsSetenv(JNIEnv* env, jclass, jstring name, jstring value, jboolean overwrite) {
  const char* n = env->GetStringUTFChars(name, nullptr);
  const char* v = env->GetStringUTFChars(value, nullptr);
  ::setenv(n, v, overwrite ? 1 : 0);
  env->ReleaseStringUTFChars(value, v);
  env->ReleaseStringUTFChars(name, n);
}

// A folder of this process under TMPDIR, removed when the scenario ends.
std::filesystem::path* g_scratch = nullptr;

std::string MakersRuntime() { return std::string(KAVRO_TEST_NATIVE_LIB_DIR) + "/libQvsRuntime.so"; }

std::string Report() {
  auto report =
      reinterpret_cast<KavroInspectorReportFn>(dlsym(handleRuntimeApi, "kavroInspectorReport"));
  if (report == nullptr) return std::string();
  std::string text(report(nullptr, 0) + 1, '\0');
  report(text.data(), text.size());
  text.pop_back();
  return text;
}

// The report's line for `key`, without the key.
std::string ReportLine(const std::string& report, const std::string& key) {
  const std::string head = "\n" + key + " ";
  const size_t at = ("\n" + report).find(head);
  if (at == std::string::npos) return "(no " + key + ")";
  const size_t begin = at + head.size() - 1;
  return report.substr(begin, report.find('\n', begin) - begin);
}

class RecordingTemplate : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* tmp = std::getenv("TMPDIR");
    g_scratch = new std::filesystem::path(
        std::filesystem::path(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") /
        ("kavro-recording-template-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*g_scratch);
    // Nothing names the inspected runtime but the control class.
    ::unsetenv("KAVRO_INSPECTED_RUNTIME");
    ::setenv("KAVRO_CAPTURE", ("flush=5,file=" + (*g_scratch / "session.kxcap").string()).c_str(),
             1);

    JNIEnv* env = rig::Env();
    jclass os = rig::AppClass("android.system.Os");
    const JNINativeMethod setenv_method = {
        const_cast<char*>("setenv"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Z)V"),
        reinterpret_cast<void*>(&OsSetenv)};
    ASSERT_EQ(env->RegisterNatives(os, &setenv_method, 1), 0);
    env->DeleteGlobalRef(os);

    rig::LoadLibraryFromJava();
    rig::SetStaticString(kContext, "nativeLibraryDir", KAVRO_TEST_INSPECTOR_DIR);
    rig::SetStaticString(kContext, "filesDir", g_scratch->c_str());
    const std::string launcher = rig::GetStaticString(kControl, "QVS_LAUNCHER_PKGNAME");
    rig::SetStaticString(kPackageManager, "installedPackage", launcher.c_str());
    rig::SetStaticString(kPackageManager, "installedLibraryDir", KAVRO_TEST_NATIVE_LIB_DIR);
    jobject context = rig::NewAppObject(env, kContext);
    context_ = env->NewGlobalRef(context);
    env->DeleteLocalRef(context);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(*g_scratch, ignored);
    delete g_scratch;
    g_scratch = nullptr;
  }
  void TearDown() override {
    EXPECT_FALSE(rig::MainEnv()->ExceptionCheck()) << "a Java exception was left pending";
  }
  static jobject context_;
};
jobject RecordingTemplate::context_ = nullptr;

TEST_F(RecordingTemplate, TheInspectorInTheAppsFolderInspectsTheMakersRuntime) {
  rig::ClearLogs();
  rig::OnScriptsThread([&](JNIEnv* env) {
    QVSUnity_initializeAndroid(context_);
    EXPECT_FALSE(env->ExceptionCheck());
  });
  EXPECT_EQ(rig::CountLog(4, "loader_api", std::string("lib_path-") + KAVRO_TEST_INSPECTOR_DIR), 1)
      << "getNativeLibPath did not name the app's own folder";
  ASSERT_NE(handleRuntimeApi, nullptr);
  const std::string report = Report();
  ASSERT_NE(report, "") << "the library's runtime is not the inspector";
  EXPECT_EQ(ReportLine(report, "runtime.file"), MakersRuntime()) << report;
  EXPECT_EQ(ReportLine(report, "runtime.loaded"), "yes") << report;
  // The maker's answers reached the library through the inspector, from the
  // first entry point on.
  EXPECT_EQ(rig::CountLog(4, "loader_api", "name-recording runtime"), 1);
  EXPECT_EQ(ReportLine(report, "recording.state"), "on") << report;
  EXPECT_EQ(rig::JniWarnings(), "");
}

TEST_F(RecordingTemplate, TheSessionIsRecordedFromTheMakersRuntime) {
  rig::OnScriptsThread([&](JNIEnv*) { openHeadTracker(); });
  const std::string path = (*g_scratch / "session.kxcap").string();
  bool found = false;
  std::string runtime_name;
  // The writer writes every 5 ms; the record is in the file soon after.
  for (int attempt = 0; attempt < 400 && !found; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string error;
    auto reader = kavro::capture::CaptureReader::OpenFile(path, &error);
    if (reader == nullptr) continue;
    runtime_name = reader->header().runtime_name;
    for (kavro::capture::Record record; reader->Next(&record);) {
      found = found || (record.kind == kavro::capture::RecordKind::kSlotCall &&
                        record.slot_call.slot == KAVRO_SLOT_openHeadTracker);
    }
  }
  EXPECT_TRUE(found) << "no openHeadTracker call in " << path;
  EXPECT_EQ(runtime_name, "recording runtime");
}

}  // namespace
