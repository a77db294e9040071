// The simulated runtime keeps the promises the host and the sample plug-in
// rely on: a full table, poses that are the scripted motion at the asked
// time, vsync stamps on the period grid, the configuration files served
// within the capacity, camera frames only while previewing, and events that
// stop when their handler is cleared. Settings come from the test's
// environment: 90 Hz, a 64x48 camera.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "kavroxr/runtime_api.h"
#include "tests/rig/log_capture.h"
#include "tools/sim/common/scripted_motion.h"
#include "tools/sim/common/sim_interfaces.h"

extern "C" {
// Declared by hand with C linkage: a C symbol carries no parameter types, so a signature that
// drifts from the library's would still link and only go wrong at run time.
int32_t getKavroXRAPIVersion(void);
void getKavroXRRuntimeInfo(RuntimeInfo* info);
void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java_env, int32_t a, int32_t b);
void kavroSimRuntimeGetStats(KavroSimRuntimeStats* out);
}

namespace {

// Boot-clock nanoseconds. The tests hand these to the runtime as pose times and compare them with
// its vsync stamps, so both sides must read the same clock.
int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// Polls every 5 ms, 400 sleeps for the default 2000. It counts sleeps rather than reading a clock,
// so a loaded machine waits longer; the last check catches a condition met during the final sleep.
template <typename Done>
bool WaitFor(Done done, int ms = 2000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (done()) return true;
    SleepMs(5);
  }
  return done();
}

class SimulatedRuntime : public testing::Test {
 protected:
  // Runs once for the suite, so the tests share one runtime: an open tracker, a recentred pose or
  // a registered handler carries over into the tests that follow.
  static void SetUpTestSuite() {
    // Kept for the process, as the library keeps its table.
    static RuntimeApi table{};
    static JavaEnvInfo env{};
    table_ = &table;
    env_ = &env;
    getKavroXREnvironment2(table_, env_, 1, 12);
  }
  static RuntimeApi* table_;
  static JavaEnvInfo* env_;
};
RuntimeApi* SimulatedRuntime::table_ = nullptr;
JavaEnvInfo* SimulatedRuntime::env_ = nullptr;

TEST_F(SimulatedRuntime, DescribesItselfAndFillsEveryCallableSlot) {
  EXPECT_GT(getKavroXRAPIVersion(), 0);
  RuntimeInfo info{};
  getKavroXRRuntimeInfo(&info);
  EXPECT_STRNE(info.name, "");
  EXPECT_STRNE(info.author, "");
// The slot list takes one macro for callable slots and one for slots that must stay null, so a
// slot added to the list is checked here without an edit. The cast gives function pointers of
// differing types one comparable form.
#define EXPECT_FILLED(index, name, ...) \
  EXPECT_NE(reinterpret_cast<void*>(table_->name), nullptr) << #name;
#define EXPECT_EMPTY(index, name) EXPECT_EQ(table_->name, nullptr) << #name;
  KAVRO_RUNTIME_SLOTS(EXPECT_FILLED, EXPECT_EMPTY)
#undef EXPECT_FILLED
#undef EXPECT_EMPTY
  KavroSimRuntimeStats stats{};
  kavroSimRuntimeGetStats(&stats);
  EXPECT_EQ(stats.refresh_hz, 90);
  EXPECT_EQ(stats.camera_width, 64);
  EXPECT_EQ(stats.camera_height, 48);
}

TEST_F(SimulatedRuntime, HeadPosesAreTheScriptedMotionAtTheAskedTime) {
  RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
  // Needs a tracker nobody has opened yet and, further down, a pose nobody has recentred. The
  // recentring test does both and undoes neither, so this test has to run before it.
  EXPECT_EQ(table_->getHeadPose(Now(), &pose), -1) << "closed tracker";
  EXPECT_EQ(pose.orientation.w, 1.0f);
  EXPECT_EQ(table_->getSlamState(), 0);

  table_->openHeadTracker();
  // Now, and a display time 40 ms ahead: both exactly the motion, in float.
  for (int64_t t : {Now(), Now() + 40000000}) {
    ASSERT_EQ(table_->getHeadPose(t, &pose), 0);
    const kavro::sim::MotionPose m = kavro::sim::ScriptedHeadPose(t);
    // Exact equality is possible because the test evaluates the same function at the same t and
    // narrows the result to float just as the pose stores it.
    EXPECT_EQ(pose.orientation.x, static_cast<float>(m.qx));
    EXPECT_EQ(pose.orientation.w, static_cast<float>(m.qw));
    EXPECT_EQ(pose.position.x, static_cast<float>(m.px));
    EXPECT_EQ(pose.position.z, static_cast<float>(m.pz));
    RuntimePose history{};
    table_->getHistoryHeadPoseRHS(t, &history);
    // The byte comparison also covers the components not checked one by one above.
    EXPECT_EQ(std::memcmp(&history, &pose, sizeof(pose)), 0);
    RuntimePose derived{};
    table_->getHeadPosePys(t, &derived);
    EXPECT_EQ(std::memcmp(&derived.orientation, &pose.orientation, sizeof(pose.orientation)), 0);
    EXPECT_EQ(derived.position.x, 0.0f);
  }
  EXPECT_NE(table_->getSlamState(), 0);
  char debug[600];
  EXPECT_GT(table_->getDebugInfo(debug, sizeof(debug)), 0);
  // The buffer starts uninitialised, so this search relies on the runtime ending its text with a
  // zero inside the 600 bytes.
  EXPECT_NE(std::strstr(debug, "slam"), nullptr);
}

TEST_F(SimulatedRuntime, RecentringMakesTheCurrentPoseTheReference) {
  table_->openHeadTracker();
  table_->recenterHeadPose(1);
  RuntimePose pose{};
  table_->getHeadPose(Now(), &pose);
  // A few milliseconds of motion at most since the recentre.
  EXPECT_NEAR(pose.orientation.w, 1.0f, 1e-3);
  EXPECT_NEAR(pose.position.x, 0.0f, 1e-3);
  RuntimePose origin{}, offset{};
  const int64_t t = Now();
  table_->getHeadPoseOriginRHS(t, &origin);
  // The origin pose ignores the recentre and still equals the raw motion.
  EXPECT_EQ(origin.orientation.x, static_cast<float>(kavro::sim::ScriptedHeadPose(t).qx));
  table_->getHeadPoseOffsetRHS(&offset);
  // A w below 1 means a real rotation, which an identity reference would not show. It depends on
  // the scripted head being turned at the moment of the recentre.
  EXPECT_LT(offset.orientation.w, 1.0f) << "the reference is the pose at the recentre";
}

TEST_F(SimulatedRuntime, VsyncStampsLieOnTheRefreshGrid) {
  // About 11111111.1 ns, not a whole number. Stamps are whole nanoseconds, so rounding can shift a
  // gap by about 1 ns, or 9e-8 periods; the 1e-6 tolerance below is about 11 ns.
  const double period = 1e9 / 90.0;
  int64_t previous = table_->getVsyncData();
  EXPECT_LE(previous, Now());
  for (int i = 0; i < 10; ++i) {
    // Shorter than a period, so two reads may return the same stamp. That is a gap of 0, which
    // passes; ten rounds still span at least six periods.
    SleepMs(7);
    const int64_t stamp = table_->getVsyncData();
    ASSERT_GE(stamp, previous);
    const double periods = static_cast<double>(stamp - previous) / period;
    EXPECT_NEAR(periods, std::round(periods), 1e-6) << "gap " << stamp - previous;
    previous = stamp;
  }
}

TEST_F(SimulatedRuntime, ServesTheConfigurationFilesWithinTheCapacity) {
  std::ifstream file(std::string(KAVRO_SIM_TEST_DATA_DIR) + "/yy_ost.json", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string expected((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  // A file that cannot be opened also ends up as an empty string, so the test stops here instead
  // of comparing against nothing.
  ASSERT_FALSE(expected.empty());
  // Filled with a non-zero byte, so the zero expected at buffer[n] can only come from the runtime.
  std::string buffer(40000, '\x7f');
  const int32_t n = table_->getConfigByName("yy_ost", buffer.data(), 40000);
  ASSERT_EQ(n, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(buffer.substr(0, n), expected);
  EXPECT_EQ(buffer[n], '\0');

  char small[16];
  // Sixteen bytes of room give 15 of content and the terminator; the returned count leaves the
  // terminator out.
  EXPECT_EQ(table_->getConfigByName("yy_ost", small, sizeof(small)), 15);
  EXPECT_EQ(small[15], '\0');
  EXPECT_EQ(std::string(small), expected.substr(0, 15));

  char cal[3000];
  const int32_t cal_bytes = table_->getConfigByName("ag_calib", cal, sizeof(cal));
  EXPECT_GT(cal_bytes, 0);
  EXPECT_LT(cal_bytes, 3000);
  EXPECT_GT(table_->getConfigByName("zq_ost", buffer.data(), 40000), 0);
  EXPECT_GT(table_->getConfigByName("ez_calib", buffer.data(), 3000), 0);
  // A key without data gives 0, even where the same prefix is served with another suffix, as
  // zq_ost is.
  EXPECT_EQ(table_->getConfigByName("zq_calib", buffer.data(), 3000), 0);
  EXPECT_EQ(table_->getConfigByName("no such key", buffer.data(), 3000), 0);
}

std::atomic<int> g_frames{0};
std::atomic<uint32_t> g_frame_size{0};
// Runs while the test thread polls, hence the atomics. The size is stored before the count goes
// up, so whoever sees the third frame also sees a size. A frame without a positive stamp is not
// counted.
void OnFrame(uint8_t*, uint32_t size, uint16_t, uint16_t, int64_t stamp, void*) {
  g_frame_size.store(size);
  if (stamp > 0) g_frames.fetch_add(1);
}

TEST_F(SimulatedRuntime, SendsNv21FramesOnlyWhilePreviewing) {
  table_->setOnCameraDataUpdate(&OnFrame, nullptr);
  uint16_t w = 0, h = 0;
  table_->getPreviewDimen(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(table_->isPreviewing(), 0);
  table_->startCameraPreview();
  EXPECT_EQ(table_->isPreviewing(), 1);
  EXPECT_TRUE(WaitFor([] { return g_frames.load() >= 3; }));
  table_->stopCameraPreview();
  EXPECT_EQ(table_->isPreviewing(), 0);
  // Read as soon as the stop returns, so stopCameraPreview must not leave a callback still running
  // behind it.
  const int after_stop = g_frames.load();
  SleepMs(100);
  EXPECT_EQ(g_frames.load(), after_stop) << "a frame after stopCameraPreview returned";
  // NV21 has a full-size luma plane and half as many bytes of chroma: 3072 + 1536 = 4608.
  EXPECT_EQ(g_frame_size.load(), 64u * 48u * 3u / 2u);
  KavroSimRuntimeStats stats{};
  kavroSimRuntimeGetStats(&stats);
  // The runtime's own count must match the frames received here, so a preview run elsewhere in the
  // process without this handler would upset it.
  EXPECT_EQ(stats.camera_frames_sent, after_stop);
}

// Status and brightness start at -1, a value no check expects, so a match proves that an event
// arrived.
std::atomic<int> g_usb{0}, g_usb_status{-1}, g_bright{-1}, g_sensor{0}, g_rotation{0};
void OnUsb(int32_t status, void*) {
  g_usb_status.store(status);
  g_usb.fetch_add(1);
}
void OnBright(int32_t value, void*) { g_bright.store(value); }
void OnSensor(void* accel, void*, void*, void*, void*) {
  const float* a = static_cast<const float*>(accel);
  // Only samples whose acceleration has the length of gravity count; wrong data shows up as a
  // timeout in the wait.
  if (std::fabs(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) - 9.81f) < 0.01f)
    g_sensor.fetch_add(1);
}
void OnRotation(void*, void*, void*, void*) { g_rotation.fetch_add(1); }

TEST_F(SimulatedRuntime, EventsArriveFromTheRuntimeAndStopWhenCleared) {
  EXPECT_EQ(table_->isUsbConnect(), 1);
  table_->setOnUsbStatusUpdate(&OnUsb, nullptr);
  // Nothing here changes the USB state, so the one event has to follow from registering the
  // handler.
  EXPECT_TRUE(WaitFor([] { return g_usb.load() == 1; }));
  EXPECT_EQ(g_usb_status.load(), 1);

  table_->setOnGlassBrightUpdate(&OnBright, nullptr);
  table_->setGlassBrightness(150);
  EXPECT_TRUE(WaitFor([] { return g_bright.load() == 100; })) << "clamped to the display's range";
  EXPECT_EQ(table_->getGlassBrightness(), 100);
  table_->clearOnGlassBrightUpdate();
  table_->setGlassBrightness(20);
  SleepMs(50);
  EXPECT_EQ(g_bright.load(), 100);

  table_->setOnSensorUpdate(&OnSensor, &OnRotation, nullptr);
  EXPECT_TRUE(WaitFor([] { return g_sensor.load() >= 20 && g_rotation.load() >= 10; }));
  table_->clearOnSensorUpdate();
  // Taken after the clear returns: a callback finishing later would raise a count and fail the
  // checks below.
  const int sensor = g_sensor.load(), rotation = g_rotation.load();
  SleepMs(50);
  EXPECT_EQ(g_sensor.load(), sensor);
  EXPECT_EQ(g_rotation.load(), rotation);
}

TEST_F(SimulatedRuntime, TracksTwoHandsWhileTheGestureTrackerIsOpen) {
  table_->prepareTrackingHandNum();
  EXPECT_EQ(table_->getTrackingHandNum(), 0);
  table_->openGestureTracker();
  // The hand count is prepared again after opening, since the earlier call was made with the
  // tracker closed.
  table_->prepareTrackingHandNum();
  ASSERT_EQ(table_->getTrackingHandNum(), 2);
  EXPECT_GT(table_->getCurrentFrameTimeStamp(), 0);
  EXPECT_EQ(table_->getTrackingHandLrHand(0), 0);
  EXPECT_EQ(table_->getTrackingHandLrHand(1), 1);
  const int32_t joints = table_->getTrackingHandSkeletonNum();
  ASSERT_EQ(joints, KAVRO_SIM_HAND_JOINTS);
  // One row more than the joints, as a guard that shows an overrun.
  float skeleton[KAVRO_SIM_HAND_JOINTS + 1][3] = {};
  skeleton[joints][0] = 42.0f;  // one element past the skeleton
  table_->getTrackingHandSkeletonCAM(1, skeleton);
  EXPECT_GT(skeleton[0][2], 0.0f) << "in front of the camera (z forward)";
  EXPECT_EQ(skeleton[joints][0], 42.0f) << "wrote past the skeleton";
  float untouched[3] = {7.0f, 7.0f, 7.0f};
  table_->getTrackingHandStableAnchorPoint(2, untouched);
  EXPECT_EQ(untouched[0], 7.0f) << "no third hand";
  const float pinch = table_->getTrackingHandPinchDistance(0);
  EXPECT_GE(pinch, 0.004f);
  EXPECT_LE(pinch, 0.076f);
  table_->setMaxHandNum(1);
  // The new limit shows without another prepare call.
  EXPECT_EQ(table_->getTrackingHandNum(), 1);
  table_->closeGestureTracker();
}

// Stands last so that lines logged during the earlier tests can be covered too. Priority 6 is
// Android's error level, so warnings pass.
TEST_F(SimulatedRuntime, NeverLogsAtErrorPriority) {
  for (const rig::LogLine& line : rig::Logs())
    EXPECT_LT(line.priority, 6) << line.tag << ": " << line.text;
}

}  // namespace
