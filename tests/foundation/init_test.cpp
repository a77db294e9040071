// A normal initialisation against the recording runtime, then a second one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kavroxr/loader_api.h"
#include "tests/foundation/init_support.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"

// Counts the settings of "ADSP_LIBRARY_PATH". The executable's definition
// comes before the C library's for every caller, the library included.
std::atomic<int> g_dsp_path_settings{0};
// Counts the one name and forwards every call unchanged, so callers still get the C library's
// behaviour and result. Default visibility is needed for the library to bind to this definition;
// otherwise its calls would bypass the counter.
extern "C" __attribute__((visibility("default"))) int setenv(const char* name, const char* value,
                                                             int overwrite) noexcept {
  using Setenv = int (*)(const char*, const char*, int);
  // RTLD_NEXT finds the definition that follows this one in the search order. Calling setenv by
  // name here would recurse without end. The static keeps the lookup to the first call.
  static const auto next = reinterpret_cast<Setenv>(dlsym(RTLD_NEXT, "setenv"));
  if (std::strcmp(name, "ADSP_LIBRARY_PATH") == 0) g_dsp_path_settings.fetch_add(1);
  return next(name, value, overwrite);
}

namespace {

const std::string kDir = KAVRO_TEST_NATIVE_LIB_DIR;
// The expected search path has the native library directory first, then three fixed directories,
// joined by semicolons. It is built from kDir and must stay below it, because globals in one file
// are initialised in order of definition.
const std::string kDsp = kDir + ";/system/lib64/rfsa/adsp;/system/vendor/lib64/rfsa/adsp;/dsp";

// Holds one context for the whole suite. The tests share the library's globals and run in order:
// the first performs the first initialisation, and later ones read the records, tables and counts
// it left behind.
class Initialisation : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // This stores the VM through JNI_OnLoad. Without it the first initialisation would stop at the
    // check for a null VM.
    rig::LoadLibraryFromJava();
    context_ = support::NewContext();
    rig::control::SetString("nativeLibPath", kDir.c_str());
  }
  static jobject context_;
};
jobject Initialisation::context_ = nullptr;

TEST_F(Initialisation, LoadsTheRuntimeAndLetsItFillTheTable) {
  // Both names are on one line, so the list has to be split at the space as well as at line ends.
  // The log below shows each name being joined to the directory separately.
  rig::control::SetString(
      "soList",
      support::WriteList("two-on-one-line.txt", "libpreload_a.so libpreload_b.so\n").c_str());
  // A runtime that offers only some operations.
  recrt::FillOnly({KAVRO_SLOT_getHeadPose, KAVRO_SLOT_getVsyncData});
  rig::ClearLogs();
  support::InitializeFromScripts(context_);

  // The exact sequence fixes the order of the steps. The DSP path is set before the first preload
  // library is handled, and the runtime's version, name and author are logged after the table has
  // been added.
  EXPECT_EQ(
      rig::LogTexts(),
      (std::vector<std::string>{
          "initRuntimeApi", "addRuntimeApi", "isZQTerrabox", "isZQTerrabox-0", "isTerrabox-0",
          "lib_path-" + kDir, "env_path-" + kDsp, "setenv_result-1", "so_name-libpreload_a.so",
          "result_name-" + kDir + "/libpreload_a.so", "so_name-libpreload_b.so",
          "result_name-" + kDir + "/libpreload_b.so", "addRuntimeApi succeed", "version-7",
          "name-recording runtime", "author-kavro tests"}));
  // Priority 4 is Android's info level.
  for (const rig::LogLine& line : rig::LogsWithTag("loader_api")) EXPECT_EQ(line.priority, 4);
  EXPECT_STREQ(std::getenv("ADSP_LIBRARY_PATH"), kDsp.c_str());
  EXPECT_EQ(g_dsp_path_settings.load(), 1);
  for (const char* name : {"/libpreload_a.so", "/libpreload_b.so"}) {
    // RTLD_NOLOAD loads nothing, so a non-null handle proves that initialisation had already
    // loaded the library.
    EXPECT_NE(dlopen((kDir + name).c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << name;
  }

  EXPECT_EQ(rig::control::Calls("printSdkVersion"), 1);
  EXPECT_TRUE(sdkInitialized);
  // The version and the runtime info are requested before the runtime is handed a table to fill.
  EXPECT_EQ(recrt::EntryCalls(),
            (std::vector<std::string>{"getKavroXRAPIVersion", "getKavroXRRuntimeInfo",
                                      "getKavroXREnvironment2"}));
  const std::vector<recrt::EnvironmentCall> env_calls = recrt::EnvironmentCalls();
  ASSERT_EQ(env_calls.size(), 1u);
  // The runtime receives the very table and Java record that the globals point to, not copies.
  EXPECT_EQ(env_calls[0].table, runtimeApi);
  EXPECT_EQ(env_calls[0].java_env, javaEnv);
  EXPECT_EQ(env_calls[0].first, 1);
  EXPECT_EQ(env_calls[0].second, 12);

  ASSERT_NE(runtimeApi, nullptr);
  EXPECT_NE(runtimeApi->getHeadPose, nullptr);
  EXPECT_NE(runtimeApi->getVsyncData, nullptr);
  // Slots that the runtime does not offer must be null, because forwarding recognises an empty
  // slot by that.
  EXPECT_EQ(runtimeApi->openHeadTracker, nullptr);
  EXPECT_EQ(runtimeApi->getGlassName, nullptr);
  EXPECT_STREQ(runtimeInfo->name, "recording runtime");
  EXPECT_NE(handleRuntimeApi, nullptr);
}

TEST_F(Initialisation, RecordsTheJavaEnvironment) {
  ASSERT_NE(javaEnv, nullptr);
  EXPECT_EQ(getJavaVM(), rig::Vm());
  EXPECT_EQ(getJNIEnv(), rig::Env());  // the scripts ran on this thread
  JNIEnv* env = rig::Env();
  // The context outlives the native call that delivered it, so the library has to hold a global
  // reference.
  EXPECT_EQ(env->GetObjectRefType(getJObject()), JNIGlobalRefType);
  // Two references to one object may have different values, so they are compared through JNI and
  // not as pointers.
  EXPECT_TRUE(env->IsSameObject(getJObject(), context_));
  rig::ClearLogs();
  EXPECT_TRUE(cardboard::util::IsInitialized("f", 1));
  EXPECT_TRUE(rig::Logs().empty());
}

TEST_F(Initialisation, GetJniEnvGivesEachThreadItsOwnEnv) {
  ASSERT_NE(javaEnv, nullptr);
  JNIEnv* const recorded = javaEnv->env;
  EXPECT_EQ(getJNIEnv(), recorded);  // the initialising thread
  const int threads_before = rig::LiveJavaThreads();
  // The XR plug-in's render thread: native, not attached.
  std::thread([recorded] {
    JNIEnv* env = getJNIEnv();
    ASSERT_NE(env, nullptr);
    ASSERT_NE(env, recorded) << "a JNI env is valid only on its own thread";
    JNIEnv* own = nullptr;
    // GetEnv itself does not attach a thread, so JNI_OK shows that getJNIEnv above did.
    ASSERT_EQ(rig::Vm()->GetEnv(reinterpret_cast<void**>(&own), JNI_VERSION_1_6), JNI_OK);
    EXPECT_EQ(env, own);
    // A second call finds the thread attached and gives the same env again.
    EXPECT_EQ(getJNIEnv(), env);
    // The plug-in uses it; -Xcheck:jni stops on an env of another thread.
    jclass string_class = env->FindClass("java/lang/String");
    EXPECT_NE(string_class, nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
    // No Java frame returns here to release the local reference, so it is deleted by hand.
    env->DeleteLocalRef(string_class);
  }).join();
  // Attached for the plug-in, and detached again when the thread ended.
  EXPECT_EQ(rig::LiveJavaThreads(), threads_before);
  EXPECT_EQ(rig::JniWarnings(), "");
}

TEST_F(Initialisation, JavaQueriesReachTheControlClassFromAnyThread) {
  rig::control::SetBool("screenOffPause", true);
  rig::OnScriptsThread([](JNIEnv*) { EXPECT_TRUE(isScreenOffPause()); });
  EXPECT_EQ(rig::CountLog(4, "loader_api", "isScreenOffPause-1"), 1);

  rig::control::SetBool("persistVexas", true);
  // The rig's counts accumulate over the whole process, so the test compares against a starting
  // value.
  const int calls_before = rig::control::Calls("getPersistVexas");
  const int threads_before = rig::LiveJavaThreads();
  // A thread of the XR plug-in's own: not attached, no app frames.
  std::thread([] {
    EXPECT_TRUE(isZQTerrabox());
    EXPECT_TRUE(isZQTerrabox());
  }).join();
  // Two queries cause two Java calls, so the answer is not cached between them.
  EXPECT_EQ(rig::control::Calls("getPersistVexas"), calls_before + 2);
  // The library attached the thread and detached it again when it ended.
  EXPECT_EQ(rig::LiveJavaThreads(), threads_before);
  rig::control::SetBool("persistVexas", false);
  rig::control::SetBool("screenOffPause", false);
}

TEST_F(Initialisation, AJavaExceptionIsClearedAndAnswersFalse) {
  // The Java side would answer true, so the false below must come from the handling of the
  // exception.
  rig::control::SetBool("persistVexas", true);
  rig::control::SetString("throwIn", "getPersistVexas");
  rig::ClearLogs();
  rig::OnScriptsThread([](JNIEnv* env) {
    EXPECT_FALSE(isZQTerrabox());
    EXPECT_FALSE(env->ExceptionCheck());
  });
  EXPECT_EQ(rig::LogTexts(), (std::vector<std::string>{"isZQTerrabox", "isZQTerrabox-0"}));
  // The settings outlast the test, and initialisation asks isZQTerrabox too, so a later one would
  // run into the exception if it stayed on.
  rig::control::SetString("throwIn", nullptr);
  rig::control::SetBool("persistVexas", false);
}

TEST_F(Initialisation, ASecondInitialisationRepeatsEverything) {
  // The old pointers are kept to show that new objects are made and the first table is not
  // refilled or freed, since a call under way may still be using it.
  RuntimeApi* first_table = runtimeApi;
  JavaEnvInfo* first_record = javaEnv;
  rig::control::SetString(
      "soList", support::WriteList("two-lines.txt", "libpreload_a.so\nlibpreload_b.so\n").c_str());
  // openHeadTracker was empty in the first table, so finding it filled below shows that the new
  // selection took effect.
  recrt::FillAll();
  rig::ClearLogs();
  support::InitializeFromScripts(context_);

  // This count and the two environment calls below include the first test's initialisation, so no
  // other may run in between.
  EXPECT_EQ(rig::control::Calls("printSdkVersion"), 2);
  EXPECT_NE(runtimeApi, first_table);
  EXPECT_NE(javaEnv, first_record);
  EXPECT_EQ(first_table->getHeadPose != nullptr, true);  // the first table stays valid
  EXPECT_NE(runtimeApi->openHeadTracker, nullptr);
  ASSERT_EQ(recrt::EnvironmentCalls().size(), 2u);
  EXPECT_EQ(recrt::EnvironmentCalls()[1].table, runtimeApi);
  EXPECT_EQ(getJNIEnv(), javaEnv->env);
  // The DSP search path is unchanged: it is logged as set, and not set again
  // while runtime threads may be reading it.
  EXPECT_EQ(rig::CountLog(4, "loader_api", "env_path-" + kDsp), 1);
  EXPECT_EQ(rig::CountLog(4, "loader_api", "setenv_result-1"), 1);
  EXPECT_EQ(g_dsp_path_settings.load(), 1);
  // Same libraries, in the same order, from a list with one name a line.
  std::vector<std::string> loads;
  for (const std::string& text : rig::LogTexts()) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (text.rfind("result_name-", 0) == 0) loads.push_back(text);
  }
  EXPECT_EQ(loads, (std::vector<std::string>{"result_name-" + kDir + "/libpreload_a.so",
                                             "result_name-" + kDir + "/libpreload_b.so"}));
}

TEST_F(Initialisation, TheDspSearchPathIsSetWhenTheDirectoryChanges) {
  const int settings = g_dsp_path_settings.load();
  // Each round changes the directory, first away from kDir and then back to it, so the path is set
  // twice: a count of 1 becomes 3. Ending on kDir restores the path for the test that follows.
  for (const std::string& dir : {kDir + "-noenv", kDir}) {
    SCOPED_TRACE(dir);
    const std::string dsp = dir + ";/system/lib64/rfsa/adsp;/system/vendor/lib64/rfsa/adsp;/dsp";
    rig::control::SetString("nativeLibPath", dir.c_str());
    rig::ClearLogs();
    support::InitializeFromScripts(context_);
    EXPECT_EQ(rig::CountLog(4, "loader_api", "env_path-" + dsp), 1);
    EXPECT_EQ(rig::CountLog(4, "loader_api", "setenv_result-1"), 1);
    EXPECT_STREQ(std::getenv("ADSP_LIBRARY_PATH"), dsp.c_str());
  }
  EXPECT_EQ(g_dsp_path_settings.load(), settings + 2);
}

TEST_F(Initialisation, AThrowingPrintSdkVersionStopsNothing) {
  rig::control::SetString("throwIn", "printSdkVersion");
  // Earlier tests have already initialised several times, so the check is for one more call than
  // before.
  const int calls = rig::control::Calls("printSdkVersion");
  RuntimeApi* before = runtimeApi;
  rig::ClearLogs();
  support::InitializeFromScripts(context_);  // fails when an exception is left pending
  rig::control::SetString("throwIn", nullptr);

  // -Xcheck:jni reports any JNI call made while the exception was pending.
  EXPECT_EQ(rig::JniWarnings(), "");
  EXPECT_EQ(rig::control::Calls("printSdkVersion"), calls + 1);
  EXPECT_TRUE(sdkInitialized);
  EXPECT_EQ(rig::CountLog(4, "loader_api", "addRuntimeApi succeed"), 1);
  EXPECT_NE(runtimeApi, before);
  // The runtime still offers all slots because the FillAll of an earlier test remains in force.
  EXPECT_NE(runtimeApi->openHeadTracker, nullptr);
}

}  // namespace
