// Threads of the native XR plug-in call the functions of the loader API map
// (head poses with flag 1, vsync, the glass name and the optical
// configurations, the window, the screen parameters) while the managed
// thread reads the render pose and the activity creates and destroys its
// surface from Java, over and over. Checked: nothing crashes, every render
// pose read is one whole update, every vsync record is whole, a glass name
// the plug-in was given stays readable and unchanged however the surface
// comes and goes meanwhile, and when the surface is finally gone every
// window has been released and no output buffer is reachable.
#include <android/native_window_jni.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/hostile/hostile_runtime.h"
#include "tests/rig/jvm_rig.h"
#include "tests/stress/stress_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kPoseCalls = 40000;
constexpr int64_t kSurfaceCycles = 1500;
constexpr auto kTimeBound = 20s;
constexpr char kActivityClass[] = "com.kavro.qvsunityplugin.atw.QVSATWActivity";
constexpr double kDefaultPeriod = 1000000000.0 / 60.0;
constexpr int64_t kVsyncStep = 16000000;

bool SamePose(const Position3f& p, const Quaternion4f& q, const RuntimePose& expected) {
  return p.x == expected.position.x && p.y == expected.position.y && p.z == expected.position.z &&
         q.x == expected.orientation.x && q.y == expected.orientation.y &&
         q.z == expected.orientation.z && q.w == expected.orientation.w;
}

// A cached pose is the all-zero pose before the first update, else the pose
// the runtime gave for its time stamp.
bool IsWhole(int64_t timestamp, const Position3f& p, const Quaternion4f& q, bool derived) {
  if (timestamp == 0) return SamePose(p, q, RuntimePose{{0, 0, 0, 0}, {0, 0, 0}});
  return SamePose(p, q, hostile::TimedPose(timestamp, derived));
}

// The activity's surface calls, made from Java on the calling thread.
class Activity {
 public:
  Activity() {
    JNIEnv* env = rig::Env();
    activity_class_ = rig::AppClass(kActivityClass);
    activity_ = env->NewGlobalRef(rig::NewAppObject(env, kActivityClass));
    surface_ = env->NewGlobalRef(rig::NewAppObject(env, "android.view.Surface"));
    const char* signature =
        "(Lcom/kavro/qvsunityplugin/atw/QVSATWActivity;Landroid/view/Surface;)V";
    created_ = env->GetStaticMethodID(activity_class_, "surfaceCreated", signature);
    destroyed_ = env->GetStaticMethodID(activity_class_, "surfaceDestroyed", signature);
  }
  void Created(JNIEnv* env) { Call(env, created_); }
  void Destroyed(JNIEnv* env) { Call(env, destroyed_); }

 private:
  void Call(JNIEnv* env, jmethodID method) {
    env->CallStaticVoidMethod(activity_class_, method, activity_, surface_);
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      env->ExceptionClear();
      ADD_FAILURE() << "the activity's surface call threw";
    }
  }
  jclass activity_class_;
  jobject activity_;
  jobject surface_;
  jmethodID created_;
  jmethodID destroyed_;
};

TEST(XrPluginStress, MapFunctionsRenderPoseAndSurfaceChurn) {
  stress::DiscardLogs();
  rig::LoadLibraryFromJava();
  hostile::SetTimedPoses(true);
  hostile::SetVsync(0);
  hostile::SetVsyncStep(kVsyncStep);
  hostile::SetText(KAVRO_SLOT_getGlassName, {"glasses", hostile::Fill::kWholeBuffer, 9999});
  hostile::SetText(KAVRO_SLOT_getConfigByName, {"ost", hostile::Fill::kWholeBuffer, 40001});
  hostile::Install();
  setScreenParams(1920, 1080);
  const int64_t windows_before = KavroLayer_windowsAcquired() - KavroLayer_windowsReleased();

  std::atomic<bool> plugin_running{true};
  std::atomic<int> torn_render{0}, torn_derived{0}, torn_vsync{0}, bad_screen{0}, bad_config{0},
      bad_name{0};
  // The runtime repeats "glasses" over the whole buffer; the library ends it
  // at the capacity.
  std::string full_name;
  while (full_name.size() < 49) full_name += "glasses";
  full_name.resize(49);
  std::atomic<int64_t> next_time{1};
  std::atomic<int64_t> cycles{0};

  // Two plug-in threads write the render cache; each also calls map
  // functions of its own (a text getter shares its buffer between callers,
  // so each getter belongs to one thread, as the map's users keep it).
  auto pose_and_vsync = [&] {
    stress::Budget budget(kPoseCalls, kTimeBound);
    while (budget.Next()) {
      Position3f p;
      Quaternion4f q;
      getHeadPoseWithFlag(1, next_time.fetch_add(1, std::memory_order_relaxed), &p, &q);
      const VsyncData vsync = getVsyncData();
      const bool period_ok =
          vsync.vsyncPeriodNs == kDefaultPeriod || vsync.vsyncPeriodNs == double(kVsyncStep);
      if (!period_ok || std::fmod(vsync.vsyncTimestampNs, double(kVsyncStep)) != 0.0) {
        torn_vsync.fetch_add(1);
      }
    }
  };
  auto pose_and_device = [&] {
    stress::Budget budget(kPoseCalls, kTimeBound);
    while (budget.Next()) {
      Position3f p;
      Quaternion4f q;
      getHeadPoseWithFlag(1, next_time.fetch_add(1, std::memory_order_relaxed), &p, &q);
      // Null without a surface. A text stays readable even when the surface
      // goes while this thread holds it: read it again after the other calls.
      const char* name = getGlassName();
      if (name != nullptr && full_name != name) bad_name.fetch_add(1);
      getANativeWindow();
      int32_t width = 0, height = 0;
      getScreenParams(&width, &height);
      if (width != 1920 || height != 1080) bad_screen.fetch_add(1);
      (void)isUsbConnect();
      if (name != nullptr && std::strlen(name) != full_name.size()) bad_name.fetch_add(1);
    }
  };
  auto configurations = [&] {
    stress::Budget budget(kPoseCalls / 20, kTimeBound);
    while (budget.Next()) {
      std::string yy, zq;
      getYyOstConfig(&yy);
      getZqOstConfig(&zq);
      // The runtime reports more than the capacity: the capacity is the value.
      if (yy.size() != 40000 || zq.size() != 40000) bad_config.fetch_add(1);
    }
  };

  std::vector<std::thread> plugin;
  plugin.emplace_back(pose_and_vsync);
  plugin.emplace_back(pose_and_device);
  plugin.emplace_back(configurations);

  // The activity, on a Java thread of its own.
  std::thread activity_thread([&] {
    JNIEnv* env = rig::Env();
    Activity activity;
    stress::Budget budget(kSurfaceCycles, kTimeBound);
    while (budget.Next()) {
      env->PushLocalFrame(8);
      activity.Created(env);
      if (budget.done() % 3 == 0) activity.Created(env);  // a second creation without destruction
      std::this_thread::yield();
      activity.Destroyed(env);
      env->PopLocalFrame(nullptr);
    }
    cycles = budget.done();
    rig::Vm()->DetachCurrentThread();
  });

  // The managed scripts read the render pose until the plug-in is done.
  std::thread scripts([&] {
    while (plugin_running.load()) {
      Position3f p;
      Quaternion4f q;
      const int64_t t = getHeadPoseRHS(&p, &q);
      if (!IsWhole(t, p, q, false)) torn_render.fetch_add(1);
      const int64_t t_derived = getHeadPosePysRHS(&p, &q);
      if (!IsWhole(t_derived, p, q, true)) torn_derived.fetch_add(1);
    }
  });

  for (std::thread& thread : plugin) thread.join();
  plugin_running = false;
  scripts.join();
  activity_thread.join();

  std::printf("%lld render-pose updates, %lld surface cycles\n",
              static_cast<long long>(next_time.load() - 1), static_cast<long long>(cycles.load()));
  EXPECT_EQ(torn_render.load(), 0);
  EXPECT_EQ(torn_derived.load(), 0);
  EXPECT_EQ(torn_vsync.load(), 0);
  EXPECT_EQ(bad_screen.load(), 0);
  EXPECT_EQ(bad_config.load(), 0);
  EXPECT_EQ(bad_name.load(), 0);
  // The surface is gone: no window kept, none leaked, no buffer reachable.
  EXPECT_EQ(nativeWindow, nullptr);
  EXPECT_EQ(KavroLayer_windowsAcquired() - KavroLayer_windowsReleased(), windows_before);
  for (char* buffer : {outputName, outputTypeId, outputSeed, outputSn, outputFV, outputDebugInfo,
                       outputCal, outputSDKType, propertiesValue}) {
    EXPECT_EQ(buffer, nullptr);
  }
  EXPECT_EQ(getGlassName(), nullptr);
}

}  // namespace
