// The real library through the inspector: the app's library folder holds
// the inspector as libQvsRuntime.so and the recording runtime beside it as
// libQvsRuntimeInspected.so (both links to the built files, so the
// recording runtime the library reaches is the copy this test links and
// controls). Initialised from Java as the app does, the library gets the
// inspector's wrappers in its table, and every answer it hands on is the
// one the runtime gave: poses, vsync stamps, configuration bytes, float
// results, and the events and frames the runtime delivers to the handlers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/foundation/init_support.h"
#include "tests/inspector/report_reader.h"
#include "tests/rig/jvm_rig.h"
#include "tests/runtime/recording_runtime.h"

namespace {

namespace fs = std::filesystem;

const std::string kAppLibDir = KAVRO_TEST_OUTPUT_DIR "/app-lib";
const std::string kInspector = kAppLibDir + "/libQvsRuntime.so";

// Values whose bits a pass-through could lose: a NaN with a payload, a
// negative zero, a subnormal.
float FloatBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}
uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}
const RuntimePose kPose = {{FloatBits(0x7fc0beefu), -0.0f, FloatBits(0x00000001u), 0.5f},
                           {1.25f, -2.5f, 3.75f}};

std::vector<int32_t> g_brightness;
std::vector<std::vector<void*>> g_sensor;
struct Frame {
  uint8_t* data;
  uint32_t size;
  int32_t width, height;
  int64_t value;
};
std::vector<Frame> g_frames;
void OnBrightness(int32_t brightness) { g_brightness.push_back(brightness); }
void OnSensor(void* a, void* b, void* c, void* d) { g_sensor.push_back({a, b, c, d}); }
void OnFrame(uint8_t* data, uint32_t size, int32_t width, int32_t height, int64_t value) {
  g_frames.push_back(Frame{data, size, width, height, value});
}

class LibraryThroughInspector : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::remove_all(kAppLibDir);
    fs::create_directories(kAppLibDir);
    fs::create_symlink(KAVRO_TEST_INSPECTOR, kInspector);
    fs::create_symlink(KAVRO_TEST_RECORDING_RUNTIME, kAppLibDir + "/libQvsRuntimeInspected.so");
    rig::LoadLibraryFromJava();
    rig::control::SetString("nativeLibPath", kAppLibDir.c_str());
    rig::control::SetString("soList", support::WriteList("empty-list.txt", "").c_str());
    recrt::FillAll();
    support::InitializeFromScripts(support::NewContext());
  }
};

TEST_F(LibraryThroughInspector, TheLibraryGetsTheWrappersAndTheRuntimeTheLibrarysArguments) {
  EXPECT_EQ(recrt::EntryCalls(),
            (std::vector<std::string>{"getKavroXRAPIVersion", "getKavroXRRuntimeInfo",
                                      "getKavroXREnvironment2"}));
  const std::vector<recrt::EnvironmentCall> env_calls = recrt::EnvironmentCalls();
  ASSERT_EQ(env_calls.size(), 1u);
  EXPECT_EQ(env_calls[0].table, runtimeApi) << "the runtime fills the library's own table";
  EXPECT_EQ(env_calls[0].java_env, javaEnv);
  EXPECT_EQ(env_calls[0].first, 1);
  EXPECT_EQ(env_calls[0].second, 12);
  // Every callable slot holds a wrapper, not the runtime's function.
  const RuntimeApi* runtime_own = recrt::MakeTable();
  EXPECT_NE(runtimeApi->getHeadPose, nullptr);
  EXPECT_NE(runtimeApi->getHeadPose, runtime_own->getHeadPose);
  EXPECT_NE(runtimeApi->getConfigByName, runtime_own->getConfigByName);
  EXPECT_EQ(runtimeApi->reserved31, runtime_own->reserved31) << "reserved slots stay as they were";
}

TEST_F(LibraryThroughInspector, AnswersReachTheLibraryUnchanged) {
  recrt::SetHook(KAVRO_SLOT_getHeadPose, [](const std::vector<recrt::Arg>& args) {
    std::memcpy(const_cast<void*>(args[1].p), &kPose, sizeof(kPose));
    return recrt::Value{-3, 0.0f};
  });
  Position3f position{};
  Quaternion4f orientation{};
  getHeadPose(123456789, &position, &orientation);
  EXPECT_EQ(std::memcmp(&orientation, &kPose.orientation, sizeof(orientation)), 0);
  EXPECT_EQ(std::memcmp(&position, &kPose.position, sizeof(position)), 0);
  EXPECT_EQ(recrt::CallsTo(KAVRO_SLOT_getHeadPose).back().args[0].i, 123456789);

  recrt::SetResult(KAVRO_SLOT_getVsyncData, recrt::Value{987654321012, 0.0f});
  EXPECT_EQ(getVsyncData().vsyncTimestampNs, 987654321012.0);

  recrt::SetResult(KAVRO_SLOT_getTrackingHandPinchDistance,
                   recrt::Value{0, FloatBits(0x7fa5a5a5u)});
  EXPECT_EQ(BitsOf(getTrackingHandPinchDistance(1)), 0x7fa5a5a5u);

  // 1200 bytes with zeros inside, the length the runtime reports.
  std::string config(1200, 'c');
  config[10] = '\0';
  recrt::SetHook(KAVRO_SLOT_getConfigByName, [&config](const std::vector<recrt::Arg>& args) {
    std::memcpy(const_cast<void*>(args[1].p), config.data(), config.size());
    return recrt::Value{static_cast<int64_t>(config.size()), 0.0f};
  });
  std::string out;
  getYyOstConfig(&out);
  EXPECT_EQ(out, config);
  const recrt::Call call = recrt::CallsTo(KAVRO_SLOT_getConfigByName).back();
  EXPECT_EQ(call.args[0].text, "yy_ost");
  EXPECT_EQ(call.args[2].i, 40000);

  recrt::SetResult(KAVRO_SLOT_isUsbConnect, recrt::Value{2, 0.0f});
  EXPECT_FALSE(isUsbConnect()) << "2 is no 1, through the inspector too";
  recrt::ClearHooksAndResults();
}

TEST_F(LibraryThroughInspector, EventsAndFramesReachTheScriptsUnchanged) {
  setOnGlassBrightUpdate(&OnBrightness);
  setOnSensorUpdate(&OnSensor);
  setOnCameraDataUpdate(&OnFrame, 3);  // the runtime's own frame memory
  // The handlers the runtime was given are the inspector's.
  const auto bright = reinterpret_cast<KavroGlassBrightHandler>(
      const_cast<void*>(recrt::CallsTo(KAVRO_SLOT_setOnGlassBrightUpdate).back().args[0].p));
  const auto sensor = reinterpret_cast<KavroSensorHandler>(
      const_cast<void*>(recrt::CallsTo(KAVRO_SLOT_setOnSensorUpdate).back().args[0].p));
  const auto camera = reinterpret_cast<KavroCameraDataHandler>(
      const_cast<void*>(recrt::CallsTo(KAVRO_SLOT_setOnCameraDataUpdate).back().args[0].p));
  ASSERT_NE(bright, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(bright), reinterpret_cast<void*>(&onGlassBrightUpdate));
  std::vector<uint8_t> frame(64 * 48 * 3 / 2, 0x42);
  auto word = [](uintptr_t bits) { return reinterpret_cast<void*>(bits); };
  recrt::RunOnRuntimeThread([&] {
    bright(-17, nullptr);
    sensor(word(1), word(0xfffffffffffffffe), word(0), word(0x8000000000000000), nullptr);
    camera(frame.data(), static_cast<uint32_t>(frame.size()), 64, 48, INT64_MIN + 1, nullptr);
  });
  EXPECT_EQ(g_brightness, std::vector<int32_t>{-17});
  ASSERT_EQ(g_sensor.size(), 1u);
  EXPECT_EQ(g_sensor[0], (std::vector<void*>{word(1), word(0xfffffffffffffffe), word(0),
                                             word(0x8000000000000000)}));
  ASSERT_EQ(g_frames.size(), 1u);
  EXPECT_EQ(g_frames[0].data, frame.data());
  EXPECT_EQ(g_frames[0].size, frame.size());
  EXPECT_EQ(g_frames[0].width, 64);
  EXPECT_EQ(g_frames[0].height, 48);
  EXPECT_EQ(g_frames[0].value, INT64_MIN + 1);
  clearOnCameraDataUpdate();
  clearOnSensorUpdate();
  clearOnGlassBrightUpdate();

  // The inspector saw the session it stood in.
  void* inspector = dlopen(kInspector.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(inspector, nullptr);
  const inspector_test::Report report = inspector_test::ReportOf(inspector);
  EXPECT_EQ(report.values.at("runtime.name"), "recording runtime");
  EXPECT_EQ(report.checks.at("entry_points").status, "passed");
  EXPECT_EQ(report.handlers.at("onGlassBrightUpdate").calls, 1u);
  EXPECT_EQ(report.handlers.at("onCameraDataUpdate").calls, 1u);
  EXPECT_EQ(report.checks.at("events.threads").status, "passed");
  EXPECT_EQ(report.checks.at("camera.frame_size").status, "passed");
  dlclose(inspector);
}

}  // namespace
