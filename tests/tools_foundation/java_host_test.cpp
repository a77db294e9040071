// The in-process JVM host the simulator's host and the test rig share: its
// app class loader, a missing class met without an exception left pending,
// and the VM's output kept, written to its file, with the JNI warnings in it
// picked out.
#include "tools/foundation/java_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/rig/scratch_folder.h"

namespace {

using kavro::tools::JavaHost;

std::string g_exception_what;
void NoteException(const char* what) { g_exception_what = what; }

// Scripts.invoke: a JNI call after a Java method's, without checking for
// an exception in between.
void JNICALL UncheckedCalls(JNIEnv* env, jclass, jlong) {
  jclass system = env->FindClass("java/lang/System");
  env->CallStaticLongMethod(system, env->GetStaticMethodID(system, "nanoTime", "()J"));
  env->DeleteLocalRef(env->FindClass("java/lang/Object"));
  env->ExceptionCheck();
  env->DeleteLocalRef(system);
}

TEST(JavaHost, HostsOneVmWithAnAppLoaderAndItsOutputChecked) {
  kavro::tools::JavaHostOptions options;
  options.app_classes_dir = KAVRO_TEST_APP_CLASSES_DIR;
  options.error_file = rig::ScratchFolder() + "/hs_err_%p.log";
  options.output_file = rig::ScratchFolder() + "/jvm-output.txt";
  options.on_exception = &NoteException;
  std::string error;
  ASSERT_TRUE(JavaHost::Start(options, &error)) << error;
  JNIEnv* env = JavaHost::MainEnv();
  ASSERT_NE(env, nullptr);
  EXPECT_FALSE(JavaHost::Start(options, &error)) << "one VM a process";

  // The loader reads the app's folder, and delegates to the system loader.
  jclass scripts = JavaHost::AppClass(env, "com.kavro.test.Scripts");
  ASSERT_NE(scripts, nullptr);
  jclass string_class = JavaHost::AppClass(env, "java.lang.String");
  ASSERT_NE(string_class, nullptr);
  env->DeleteGlobalRef(string_class);
  EXPECT_EQ(JavaHost::AppClass(env, "com.kavro.test.Missing"), nullptr);
  EXPECT_FALSE(env->ExceptionCheck()) << "the exception is described and cleared";
  EXPECT_EQ(g_exception_what, "com.kavro.test.Missing");
  EXPECT_EQ(JavaHost::JniWarningCount(), 0) << JavaHost::Output();

  // In a native method, a JNI call made without checking for an exception:
  // -Xcheck:jni warns.
  JNINativeMethod invoke{const_cast<char*>("invoke"), const_cast<char*>("(J)V"),
                         reinterpret_cast<void*>(&UncheckedCalls)};
  ASSERT_EQ(env->RegisterNatives(scripts, &invoke, 1), JNI_OK);
  env->CallStaticVoidMethod(scripts, env->GetStaticMethodID(scripts, "run", "(J)V"), jlong{0});
  EXPECT_FALSE(JavaHost::TakeException(env, "Scripts.run"));
  EXPECT_EQ(JavaHost::JniWarningCount(), 1) << JavaHost::Output();
  EXPECT_NE(JavaHost::JniWarnings().find("WARNING in native method"), std::string::npos);
  env->DeleteGlobalRef(scripts);
  std::ifstream file(options.output_file);
  const std::string written((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  EXPECT_EQ(written, JavaHost::Output()) << "the file holds the output as it came";
}

}  // namespace
