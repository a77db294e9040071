// The app's files folder asked of a context through JNI, in a real JVM under
// -Xcheck:jni: the absolute path for a context that answers, and a reason
// with no exception left pending for one that lacks the method, throws or
// answers null.
#include "tools/capture/files_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/capture/java_fixtures.h"
#include "tests/rig/jvm_rig.h"

#ifndef KAVRO_CAPTURE_TEST_CLASSES
#error "the build names the folder of the compiled test contexts"
#endif

namespace {

// Calls FilesDirectory on Java contexts built from fixture classes and checks its result, its two
// output strings and the JVM's pending-exception state. The suite's setup looks the fixture
// classes up once and keeps them in static members, so the tests only make instances. One test
// takes contexts that answer; the other runs a table of those that cannot.
jclass DefineFixture(JNIEnv* env, const std::string& name) {
  return capture_test::DefineFixture(env, KAVRO_CAPTURE_TEST_CLASSES, name);
}

class CaptureFilesDir : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    JNIEnv* env = rig::MainEnv();
    files_ = DefineFixture(env, "com/kavro/test/capture/FilesContext");
    throwing_ = DefineFixture(env, "com/kavro/test/capture/ThrowingContext");
    null_ = DefineFixture(env, "com/kavro/test/capture/NullContext");
  }
  // The folder goes to the fixture's one-String constructor, so each test picks what its context
  // answers.
  static jobject NewFilesContext(JNIEnv* env, const char* dir) {
    return env->NewObject(files_, env->GetMethodID(files_, "<init>", "(Ljava/lang/String;)V"),
                          env->NewStringUTF(dir));
  }
  static jobject New(JNIEnv* env, jclass cls) {
    return env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  }
  // These are global references that the fixture helper keeps for the process, so they stay valid
  // from test to test and need no teardown.
  static jclass files_;
  static jclass throwing_;
  static jclass null_;
};
jclass CaptureFilesDir::files_ = nullptr;
jclass CaptureFilesDir::throwing_ = nullptr;
jclass CaptureFilesDir::null_ = nullptr;

TEST_F(CaptureFilesDir, AnswersTheContextsAbsoluteFilesFolder) {
  JNIEnv* env = rig::MainEnv();
  std::string path, error;
  jobject context = NewFilesContext(env, "/data/user/0/com.example.app/files");
  EXPECT_TRUE(kavro::capture::FilesDirectory(env, context, &path, &error)) << error;
  EXPECT_EQ(path, "/data/user/0/com.example.app/files");
  env->DeleteLocalRef(context);

  // A relative folder comes back absolute, as getAbsolutePath makes it.
  char cwd[PATH_MAX];
  // The JVM resolves a relative File against the working directory it started in, so this holds
  // while the process has not changed directory since: from /tmp/x the answer is /tmp/x/files.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  context = NewFilesContext(env, "files");
  EXPECT_TRUE(kavro::capture::FilesDirectory(env, context, &path, &error)) << error;
  EXPECT_EQ(path, std::string(cwd) + "/files");
  env->DeleteLocalRef(context);
}

TEST_F(CaptureFilesDir, AContextThatCannotAnswerGivesAReasonAndNoPendingException) {
  JNIEnv* env = rig::MainEnv();
  jclass object_class = env->FindClass("java/lang/Object");
  struct Case {
    const char* what;
    jobject context;
    const char* error;
  };
  // A plain Object has no getFilesDir, and a failed GetMethodID leaves NoSuchMethodError pending,
  // so the first case also needs an exception cleared.
  const Case cases[] = {
      {"no such method", New(env, object_class), "has no method getFilesDir()Ljava/io/File;"},
      {"a throwing method", New(env, throwing_), "getFilesDir threw"},
      {"a null answer", New(env, null_), "getFilesDir answered null"},
      {"no context", nullptr, "no Java environment or context"},
  };
  for (const Case& c : cases) {
    // The marker text shows that a failure leaves the path as it was.
    std::string path = "unchanged", error;
    EXPECT_FALSE(kavro::capture::FilesDirectory(env, c.context, &path, &error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(path, "unchanged") << c.what;
    EXPECT_FALSE(env->ExceptionCheck()) << c.what;
    if (c.context != nullptr) env->DeleteLocalRef(c.context);
  }
  env->DeleteLocalRef(object_class);
}

}  // namespace
