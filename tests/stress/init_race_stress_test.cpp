// The native XR plug-in may get the loader API map before the managed
// scripts initialise the library (the two events are not ordered), and the
// scripts may initialise again at any time. Here plug-in and other native
// threads call in while the scripts initialise over and over; every global
// that initialisation writes is read on those threads meanwhile. Checked:
// nothing crashes, each answer is one of the answers before or after an
// initialisation, and (in the tsan stage) no data race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/rig/jvm_rig.h"
#include "tests/stress/stress_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kInitialisations = 60;
constexpr auto kTimeBound = 20s;

TEST(InitRaceStress, PluginCallsWhileTheScriptsInitialiseAgainAndAgain) {
  stress::DiscardLogs();
  rig::LoadLibraryFromJava();
  rig::control::SetBool("persistVexas", false);
  rig::control::SetString("nativeLibPath", nullptr);  // no runtime: every table stays empty
  JNIEnv* env = rig::Env();
  jobject local = rig::NewAppObject(env, "android.content.Context");
  jobject context = env->NewGlobalRef(local);  // kept for the process, as the app keeps it
  env->DeleteLocalRef(local);

  std::atomic<bool> initialising{true};
  std::atomic<int> wrong{0};
  auto plugin = [&] {
    int64_t t = 1;
    while (initialising.load(std::memory_order_relaxed)) {
      Position3f p;
      Quaternion4f q;
      getHeadPoseWithFlag(1, ++t, &p, &q);
      // Every slot is empty, before and after each initialisation.
      if (p.x != 0 || q.w != 1) wrong.fetch_add(1);
      const VsyncData vsync = getVsyncData();
      if (vsync.vsyncPeriodNs != 0 || vsync.vsyncTimestampNs != 0) wrong.fetch_add(1);
      if (isUsbConnect() || getGlassBrightness() != 80) wrong.fetch_add(1);
      (void)getJNIEnv();
      (void)getJavaVM();
      (void)getJObject();
    }
  };
  auto other_native_code = [&] {
    while (initialising.load(std::memory_order_relaxed)) {
      RuntimePose pose{{1, 2, 3, 4}, {5, 6, 7}};
      processHeadPose(&pose);  // reads isTerrabox
      (void)cardboard::util::IsInitialized("stress", 1);
      Position3f p;
      Quaternion4f q;
      getHeadPoseRHS(&p, &q);
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(plugin);
  threads.emplace_back(plugin);
  threads.emplace_back(other_native_code);

  stress::Budget budget(kInitialisations, kTimeBound);
  while (budget.Next()) {
    rig::OnScriptsThread([&](JNIEnv* scripts_env) {
      QVSUnity_initializeAndroid(context);
      EXPECT_FALSE(scripts_env->ExceptionCheck());
    });
  }
  initialising = false;
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(sdkInitialized);
  EXPECT_NE(runtimeApi, nullptr);
  EXPECT_FALSE(isTerrabox);
}

}  // namespace
