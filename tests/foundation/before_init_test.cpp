// The library before JNI_OnLoad and before initialisation, then the VM
// capture and the null-argument checks.
#include <gtest/gtest.h>

#include <thread>

#include "kavroxr/loader_api.h"
#include "tests/foundation/init_support.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"

namespace {

// Walks one process through the library's start-up stages and checks the Java getters, the log and
// the runtime table along the way. The first four tests need a process in which no VM has been
// stored. LoadLibraryFromJava in the fifth stores it, after which initialisation gets past the VM
// check and stops at the context check instead. The failed initialisations are compared with the
// complete log, so one extra line from a later step would fail them.
const rig::LogLine kVmMissing{6, "CardboardSDK",
                              "[../../../../unity/android/unity_jni : 69] Argument vm was passed "
                              "as a nullptr."};
// Differs from kVmMissing in the argument name alone, which tells the tests which of the two
// checks stopped the call.
const rig::LogLine kContextMissing{6, "CardboardSDK",
                                   "[../../../../unity/android/unity_jni : 69] Argument context "
                                   "was passed as a nullptr."};

// The tests run in order: each builds on the state the previous one left.
TEST(BeforeInit, NothingIsCapturedOrRecorded) {
  EXPECT_EQ(getJavaVm(), nullptr);
  EXPECT_EQ(getJavaVM(), nullptr);
  EXPECT_EQ(getJNIEnv(), nullptr);
  EXPECT_EQ(getJObject(), nullptr);
  EXPECT_EQ(runtimeApi, nullptr);
  // The address is a marker and is not dereferenced. Without a VM GetJniJavaEnv leaves the
  // caller's variable as it was, so a caller has to initialise it.
  JNIEnv* untouched = reinterpret_cast<JNIEnv*>(0x1234);
  GetJniJavaEnv(&untouched);
  EXPECT_EQ(untouched, reinterpret_cast<JNIEnv*>(0x1234));
}

TEST(BeforeInit, JavaQueriesAnswerFalse) {
  // The Java side is set to answer true, so a false result cannot have come from there. The call
  // count of 0 below confirms it for getPersistVexas.
  rig::control::SetBool("persistVexas", true);
  rig::control::SetBool("screenOffPause", true);
  rig::ClearLogs();
  EXPECT_FALSE(isZQTerrabox());
  EXPECT_FALSE(isScreenOffPause());
  EXPECT_EQ(rig::LogTexts(), (std::vector<std::string>{"isZQTerrabox", "isZQTerrabox-0",
                                                       "isScreenOffPause", "isScreenOffPause-0"}));
  EXPECT_EQ(rig::control::Calls("getPersistVexas"), 0);
  rig::control::SetBool("persistVexas", false);
  rig::control::SetBool("screenOffPause", false);
}

TEST(BeforeInit, InitialisationWithoutAVmStopsAtTheCheck) {
  // A valid context leaves the missing VM as the only reason to stop.
  static jobject context = support::NewContext();
  rig::ClearLogs();
  support::InitializeFromScripts(context);
  EXPECT_EQ(rig::Logs(), (std::vector<rig::LogLine>{kVmMissing}));
  EXPECT_EQ(rig::control::Calls("printSdkVersion"), 0);
  EXPECT_EQ(runtimeApi, nullptr);
  EXPECT_FALSE(sdkInitialized);
}

TEST(BeforeInit, CardboardUtilitiesReportTheUninitialisedState) {
  rig::ClearLogs();
  EXPECT_FALSE(cardboard::util::IsInitialized("file.cc", 12));
  int value = 0;
  // A non-null argument logs nothing, which is why the expected log has entries for 12 and 14 but
  // none for 13.
  EXPECT_FALSE(cardboard::IsArgNull(&value, "value", "file.cc", 13));
  EXPECT_TRUE(cardboard::IsArgNull(nullptr, "ptr", "file.cc", 14));
  // With no exception class loaded the message is still logged, but nothing is thrown.
  cardboard::jni::ThrowJavaRuntimeException(rig::Env(), "no class yet");
  EXPECT_FALSE(rig::Env()->ExceptionCheck());
  EXPECT_EQ(rig::Logs(),
            (std::vector<rig::LogLine>{
                {6, "CardboardSDK",
                 "[file.cc : 12] Cardboard SDK is not initialized yet. Please call "
                 "Cardboard_initializeAndroid()."},
                {6, "CardboardSDK", "[file.cc : 14] Argument ptr was passed as a nullptr."},
                {6, "CardboardSDK", "Throw Java RuntimeException: no class yet"}}));
}

TEST(VmCapture, OnLoadStoresTheVmAndReportsVersion16) {
  rig::LoadLibraryFromJava();  // the JVM runs JNI_OnLoad itself
  EXPECT_EQ(getJavaVm(), rig::Vm());
  // 0x00010006 is JNI_VERSION_1_6, with major version 1 in the upper half and minor version 6 in
  // the lower. A repeated call with the same VM leaves the stored pointer unchanged.
  EXPECT_EQ(JNI_OnLoad(rig::Vm(), nullptr), 0x00010006);
  EXPECT_EQ(getJavaVm(), rig::Vm());

  JNIEnv* env = nullptr;
  GetJniJavaEnv(&env);
  EXPECT_EQ(env, rig::Env());
}

TEST(VmCapture, GetJniJavaEnvNeverAttaches) {
  std::thread([] {
    // Starts from a non-null value to show that a detached thread gets null written, unlike the
    // case without a VM, where the variable is left alone.
    JNIEnv* env = reinterpret_cast<JNIEnv*>(0x1);
    GetJniJavaEnv(&env);
    EXPECT_EQ(env, nullptr);
    JNIEnv* probe = nullptr;
    // JNI_EDETACHED after the call shows that GetJniJavaEnv did not attach the thread as a side
    // effect.
    EXPECT_EQ(rig::Vm()->GetEnv(reinterpret_cast<void**>(&probe), JNI_VERSION_1_6), JNI_EDETACHED);
  }).join();
}

TEST(VmCapture, NullContextIsReportedAndLoadsNothing) {
  rig::ClearLogs();
  support::InitializeFromScripts(nullptr);
  EXPECT_EQ(rig::Logs(), (std::vector<rig::LogLine>{kContextMissing}));
  EXPECT_EQ(rig::control::Calls("printSdkVersion"), 0);
  EXPECT_EQ(runtimeApi, nullptr);
  rig::ClearLogs();
  EXPECT_FALSE(cardboard::util::IsInitialized("f", 1));
  EXPECT_EQ(rig::Logs().size(), 1u);
}

TEST(CardboardJni, LoadsClassesAndThrowsRuntimeExceptions) {
  JNIEnv* env = rig::Env();
  rig::ClearLogs();
  // The main thread has no app frames: app classes are invisible to FindClass.
  EXPECT_EQ(cardboard::jni::LoadJClass(env, "com/google/cardboard/sdk/qvsagl/QvsAglCtrl"), nullptr);
  // A failed FindClass leaves an exception pending, and the next class lookup would not be allowed
  // until it is cleared.
  EXPECT_FALSE(env->ExceptionCheck());
  jclass string_class = cardboard::jni::LoadJClass(env, "java/lang/String");
  ASSERT_NE(string_class, nullptr);
  // A global reference stays usable in later native calls and on other threads, where a local one
  // would not.
  EXPECT_EQ(env->GetObjectRefType(string_class), JNIGlobalRefType);

  // A null context is enough here, as runtimeExceptionClass is resolved without it.
  cardboard::jni::initializeAndroid(rig::Vm(), nullptr);
  ASSERT_NE(runtimeExceptionClass, nullptr);
  cardboard::jni::ThrowJavaRuntimeException(env, "boom");
  // The first check reports the exception and clears it, so the second finds nothing.
  EXPECT_TRUE(cardboard::jni::CheckExceptionInJava(env));
  EXPECT_FALSE(cardboard::jni::CheckExceptionInJava(env));
  EXPECT_EQ(rig::CountLog(6, "CardboardSDK", "Throw Java RuntimeException: boom"), 1);

  JNIEnv* loaded = nullptr;
  cardboard::jni::LoadJNIEnv(rig::Vm(), &loaded);
  EXPECT_EQ(loaded, env);
}

}  // namespace
