// Where a recording's capture goes, in a real JVM under -Xcheck:jni: on the
// device the app's files folder, asked of the context in the library's Java
// record with that record's env (the initialising thread's, which runs the
// environment call); dir= before it; on the desktop the working directory.
// A context that cannot answer leaves no recording, a reason and no pending
// exception.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/capture/capture_test_support.h"
#include "tests/capture/java_fixtures.h"
#include "tests/rig/jvm_rig.h"
#include "tools/inspector/recording_observer.h"

#ifndef KAVRO_CAPTURE_TEST_CLASSES
#error "the build names the folder of the compiled test contexts"
#endif

namespace {

namespace fs = std::filesystem;
using kavro::inspector::CaptureFolder;
using kavro::inspector::RecordingObserver;

jclass DefineFixture(JNIEnv* env, const std::string& name) {
  return capture_test::DefineFixture(env, KAVRO_CAPTURE_TEST_CLASSES, name);
}

// A global reference to a context of the fixture class, as the library's
// Java record holds one.
jobject NewContext(JNIEnv* env, jclass cls, const char* dir) {
  jobject local =
      dir != nullptr ? env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"),
                                      env->NewStringUTF(dir))
                     : env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  return global;
}

// Kept for the process, as the inspector keeps its observer.
RecordingObserver* KeptObserver(const std::string& settings, bool on_device) {
  static auto* kept = new std::vector<std::unique_ptr<RecordingObserver>>();
  kept->push_back(
      std::make_unique<RecordingObserver>(capture_test::SettingsFrom(settings), on_device));
  return kept->back().get();
}

std::string WorkingDirectory() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
}

TEST(RecordingFolder, TheFilesFolderOnTheDeviceDirBeforeItTheWorkingDirectoryOnTheDesktop) {
  JNIEnv* env = rig::MainEnv();
  jclass files = DefineFixture(env, "com/kavro/test/capture/FilesContext");
  jclass throwing = DefineFixture(env, "com/kavro/test/capture/ThrowingContext");
  JavaEnvInfo record{rig::Vm(), env, NewContext(env, files, "/data/user/0/com.example/files")};
  JavaEnvInfo broken{rig::Vm(), env, NewContext(env, throwing, nullptr)};
  const kavro::capture::Settings on = capture_test::SettingsFrom("on");
  const kavro::capture::Settings with_dir = capture_test::SettingsFrom("dir=/sdcard/captures");
  struct Case {
    const char* what;
    const kavro::capture::Settings& settings;
    const JavaEnvInfo* java_env;
    bool on_device;
    std::string folder;  // empty: none, with an error
  } cases[] = {
      {"device", on, &record, true, "/data/user/0/com.example/files"},
      {"device with dir=", with_dir, &record, true, "/sdcard/captures"},
      {"device, a context that throws", on, &broken, true, ""},
      {"device, no Java record", on, nullptr, true, ""},
      {"desktop", on, &record, false, WorkingDirectory()},
      {"desktop with dir=", with_dir, nullptr, false, "/sdcard/captures"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(CaptureFolder(c.settings, c.java_env, c.on_device, &error), c.folder) << c.what;
    EXPECT_EQ(error.empty(), !c.folder.empty()) << c.what << ": " << error;
    EXPECT_FALSE(env->ExceptionCheck()) << c.what;
  }
}

// The whole way on the device: the environment call's Java record names
// the folder, the capture takes its default name there.
TEST(RecordingFolder, ADeviceRecordingGoesIntoTheAppsFilesFolder) {
  JNIEnv* env = rig::MainEnv();
  jclass files = DefineFixture(env, "com/kavro/test/capture/FilesContext");
  const fs::path folder = fs::path(capture_test::ScratchPath("files-folder"));
  fs::remove_all(folder);
  fs::create_directories(folder);
  JavaEnvInfo record{rig::Vm(), env, NewContext(env, files, folder.c_str())};
  static RuntimeApi table{};
  table.getVsyncData = [] { return int64_t{5}; };
  RecordingObserver* observer = KeptObserver("queue=1M", /*on_device=*/true);
  observer->OnEnvironment(kavro::inspector::SessionView{true, 7, nullptr, &table, &record});
  EXPECT_FALSE(env->ExceptionCheck());
  const RecordingObserver::Status status = observer->status();
  ASSERT_EQ(status.state, RecordingObserver::State::kRecording) << status.error;
  EXPECT_EQ(fs::path(status.path).parent_path(), folder);
  EXPECT_EQ(fs::path(status.path).filename().string().rfind("kavro-capture-", 0), 0u);
  EXPECT_TRUE(observer->Close());
  const capture_test::ReadBack capture = capture_test::ReadAll(status.path);
  EXPECT_EQ(capture.ending, kavro::capture::Ending::kClean);
  EXPECT_EQ(capture.header.api_version, 7);
  EXPECT_EQ(capture.header.filled_slots, std::vector<uint32_t>{KAVRO_SLOT_getVsyncData});

  // Without a files folder there is no recording, and the reason says what to do.
  jclass throwing = DefineFixture(env, "com/kavro/test/capture/ThrowingContext");
  JavaEnvInfo broken{rig::Vm(), env, NewContext(env, throwing, nullptr)};
  RecordingObserver* without = KeptObserver("on", /*on_device=*/true);
  without->OnEnvironment(kavro::inspector::SessionView{true, 7, nullptr, &table, &broken});
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(without->status().state, RecordingObserver::State::kFailed);
  EXPECT_NE(without->status().error.find("getFilesDir threw"), std::string::npos)
      << without->status().error;
  EXPECT_NE(without->status().error.find("name one with dir="), std::string::npos);
  EXPECT_EQ(without->recorder(), nullptr);
}

}  // namespace
