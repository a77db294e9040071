// The inspector's wrappers allocate nothing on the per-frame paths: the
// pose, vsync and hand slots (their records and buffers guarded), and the
// sensor and camera handlers, from the first call on (once the findings
// exist, as they do from the environment call), and neither do they when a
// recording copies each call and frame into its capture. Allocations are
// counted on the calling thread by the benchmarks' hook on the C allocator.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_runtime.h"
#include "tools/capture/capture_settings.h"
#include "tools/inspector/findings.h"
#include "tools/inspector/guarded_buffers.h"
#include "tools/inspector/handler_wrappers.h"
#include "tools/inspector/recording_observer.h"
#include "tools/inspector/slot_wrappers.h"

namespace {

constexpr int kCalls = 1000;

int g_frames = 0;
void Frame(uint8_t*, uint32_t, uint16_t, uint16_t, int64_t, void*) { ++g_frames; }
int g_sensor_events = 0;
void Sensor(void*, void*, void*, void*, void*) { ++g_sensor_events; }

TEST(InspectorWrappers, PerFramePathsAllocateNothing) {
  kavro::inspector::Found();  // made at the environment call
  // The skeleton's size, as declared at the environment call: a guarded
  // pass-through buffer on a per-frame path (the poses are guarded records).
  kavro::inspector::SetPassThroughSize(KAVRO_SLOT_getTrackingHandSkeletonCAM,
                                       sizeof(bench_runtime::Skeleton));
  static RuntimeApi table = *bench_runtime::TrivialSlotsTable();
  ASSERT_GE(kavro::inspector::InstallSlotWrappers(&table), 7);
  const KavroCameraDataHandler frame = kavro::inspector::WrapCameraHandler(&Frame);
  const KavroSensorHandler sensor = kavro::inspector::WrapSensorHandler(&Sensor);
  RuntimePose pose{};
  bench_runtime::Skeleton skeleton{};
  std::vector<uint8_t> image(640 * 480 * 3 / 2);
  struct Path {
    const char* name;
    std::function<void(int64_t)> call;
  };
  const std::vector<Path> per_frame = {
      {"getVsyncData", [&](int64_t) { table.getVsyncData(); }},
      {"getHeadPose",
       [&](int64_t t) {
         pose = RuntimePose{{0, 0, 0, 1}, {0, 0, 0}};
         table.getHeadPose(t, &pose);
       }},
      {"getHeadPosePys", [&](int64_t t) { table.getHeadPosePys(t, &pose); }},
      {"prepareTrackingHandNum", [&](int64_t) { table.prepareTrackingHandNum(); }},
      {"getTrackingHandNum", [&](int64_t) { table.getTrackingHandNum(); }},
      {"getTrackingHandPinchState", [&](int64_t t) { table.getTrackingHandPinchState(t & 1); }},
      {"getTrackingHandSkeletonCAM",
       [&](int64_t t) { table.getTrackingHandSkeletonCAM(t & 1, &skeleton); }},
      {"onSensorUpdate", [&](int64_t) { sensor(nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"onCameraDataUpdate",
       [&](int64_t t) {
         frame(image.data(), static_cast<uint32_t>(image.size()), 640, 480, t, nullptr);
       }},
  };
  kavro::capture::Settings settings;
  std::string error;
  ASSERT_TRUE(
      kavro::capture::ParseSettings("file=/dev/null,queue=64M,buffer=26:252", &settings, &error))
      << error;
  // Kept, as the inspector keeps its observer.
  auto* recording = new kavro::inspector::RecordingObserver(settings, false);
  recording->OnEnvironment(kavro::inspector::SessionView{true, 1, nullptr, &table, nullptr});
  ASSERT_NE(recording->recorder(), nullptr) << recording->status().error;
  for (kavro::inspector::SessionObserver* observer :
       {static_cast<kavro::inspector::SessionObserver*>(nullptr),
        static_cast<kavro::inspector::SessionObserver*>(recording)}) {
    kavro::inspector::SetSessionObserver(observer);
    for (const Path& path : per_frame) {
      EXPECT_EQ(alloc_count::During([&] {
                  for (int i = 0; i < kCalls; ++i) path.call(1000 + i);
                }),
                0u)
          << path.name << (observer != nullptr ? ", recording" : "");
    }
  }
  kavro::inspector::SetSessionObserver(nullptr);
  EXPECT_TRUE(recording->Close());
  // The calls went through the wrappers to the runtime, the handlers and
  // the capture.
  EXPECT_EQ(kavro::inspector::Found().slot_time[KAVRO_SLOT_getHeadPose].Summarise().calls,
            uint64_t{2 * kCalls});
  EXPECT_EQ(g_frames, 2 * kCalls);
  EXPECT_EQ(g_sensor_events, 2 * kCalls);
  const kavro::capture::EndRecord written = recording->status().totals;
  EXPECT_EQ(written.slot_calls + written.dropped_slot_calls, uint64_t{7 * kCalls});
  EXPECT_EQ(written.camera_frames + written.dropped_camera_frames, uint64_t{kCalls});
}

}  // namespace
