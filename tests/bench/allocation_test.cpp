// The per-frame paths allocate nothing: the pose, vsync and hand paths on
// any call, camera delivery on every frame after the first. Allocations are
// counted on the calling thread by the hook on the C allocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_runtime.h"
#include "bench/frame_paths.h"
#include "kavroxr/loader_api.h"

namespace {

constexpr int kCalls = 1000;

class AllocationTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { bench_runtime::Install(); }
};

// The hook sees what it has to see, or every zero below would prove nothing.
TEST_F(AllocationTest, HookCountsTheAllocationsOfThisThread) {
  EXPECT_EQ(alloc_count::During([] {
              void* volatile kept = std::malloc(24);  // volatile: not elided
              std::free(kept);
            }),
            1u);
  EXPECT_EQ(alloc_count::During([] { auto p = std::make_unique<std::string>(100, 'x'); }), 2u);
  EXPECT_EQ(alloc_count::During([] {
              std::vector<int> v;
              v.reserve(1000);
            }),
            1u);
  // Another thread's allocations are its own (starting the thread itself
  // allocates its state here).
  EXPECT_LT(alloc_count::During([] {
              std::thread([] {
                for (int i = 0; i < 100; ++i) {
                  void* volatile kept = std::malloc(8);
                  std::free(kept);
                }
              }).join();
            }),
            100u);
}

TEST_F(AllocationTest, PoseVsyncAndHandPathsAllocateNothing) {
  const paths::MapFunctions f = paths::FromMap(paths::LoaderMap());
  const paths::PoseReader render = paths::HeadPoseRhs();
  const paths::PoseReader derived = paths::HeadPosePysRhs();
  paths::FrameResults out{};
  Position3f position;
  Quaternion4f orientation;
  struct Path {
    const char* name;
    std::function<void(int64_t)> call;
  };
  const std::vector<Path> per_frame = {
      {"getVsyncData", [&](int64_t) { out.vsync = f.getVsyncData(); }},
      {"getHeadPoseWithFlag(1)",
       [&](int64_t t) { f.getHeadPoseWithFlag(1, t, &position, &orientation); }},
      {"getHeadPoseWithFlag(0)",
       [&](int64_t t) { f.getHeadPoseWithFlag(0, t, &position, &orientation); }},
      {"getHeadPoseRHS", [&](int64_t) { render(&position, &orientation); }},
      {"getHeadPosePysRHS", [&](int64_t) { derived(&position, &orientation); }},
      {"getTrackingHandNum", [&](int64_t) { out.hands = f.getTrackingHandNum(); }},
      {"getTrackingHandPinchState", [&](int64_t t) { f.getTrackingHandPinchState(t & 1); }},
      {"getTrackingHandSkeletonCAM",
       [&](int64_t t) { f.getTrackingHandSkeletonCAM(&out.skeleton[t & 1], t & 1); }},
      {"render frame", [&](int64_t t) { paths::RenderFrame(f, t, &out); }},
  };
  for (const Path& path : per_frame) {
    // Not even the first call allocates.
    EXPECT_EQ(alloc_count::During([&] {
                for (int i = 0; i < kCalls; ++i) path.call(1000 + i);
              }),
              0u)
        << path.name;
  }
  // The calls did reach the runtime.
  EXPECT_EQ(out.hands, 2);
  EXPECT_GT(out.vsync.vsyncTimestampNs, 0.0);
  EXPECT_EQ(getHeadPoseRHS(&position, &orientation), 1000 + kCalls - 1);
}

struct FrameCase {
  const char* name;
  uint8_t form;
  bool short_frames;  // w * h bytes instead of the NV21 size
  bool first_allocates;
};

TEST_F(AllocationTest, CameraDeliveryAllocatesOnlyAtTheFirstFrame) {
  const FrameCase cases[] = {
      {"ARGB", KAVRO_CAMERA_DATA_ARGB, false, true},
      {"ARGB, short frames", KAVRO_CAMERA_DATA_ARGB, true, true},
      {"NV21 copy", KAVRO_CAMERA_DATA_NV21, true, true},
      {"NV21 direct", KAVRO_CAMERA_DATA_NV21, false, false},
      {"direct", KAVRO_CAMERA_DATA_DIRECT, false, false},
  };
  for (const uint16_t height : {uint16_t{480}, uint16_t{1080}}) {
    paths::RuntimeFrame frame(height == 480 ? 640 : 1920, height);
    for (const FrameCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(height));
      const uint32_t bytes =
          c.short_frames ? uint32_t{frame.width()} * frame.height() : frame.nv21_size();
      KavroCameraDataHandler handler = nullptr;
      const uint64_t first =
          alloc_count::During([&] { handler = paths::DeliverFrames(c.form, frame, bytes); });
      // The first frame's buffers are seen: the hook reaches the library.
      if (c.first_allocates) {
        EXPECT_GE(first, 1u);
      }
      const uint64_t delivered = bench_runtime::DeliveredFrames();
      EXPECT_EQ(alloc_count::During([&] {
                  for (int i = 0; i < 50; ++i) {
                    handler(frame.data(), bytes, frame.width(), frame.height(), i, nullptr);
                  }
                }),
                0u);
      EXPECT_EQ(bench_runtime::DeliveredFrames() - delivered, 50u);
    }
  }
  clearOnCameraDataUpdate();
}

}  // namespace
