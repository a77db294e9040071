// A work buffer that cannot be allocated drops the frame, leaves nothing
// half-prepared behind, and the next frame tries again.
//
// This executable replaces the array forms of operator new and delete, so it
// can refuse chosen sizes and see which work buffers are alive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/events/handler_support.h"
#include "tests/rig/array_new_hook.h"
#include "tests/runtime/recording_runtime.h"

namespace {

constexpr std::size_t kArgbSize = 640 * 480 * 4;
constexpr std::size_t kNv21Size = 640 * 480 * 3 / 2;

// Array allocations of this size fail while it is set.
std::atomic<std::size_t> g_refused_size{0};
bool RefuseTheSetSize(std::size_t size) { return size == g_refused_size.load(); }
// The two work buffers' sizes are tracked.
bool IsWorkBufferSize(std::size_t size) { return size == kArgbSize || size == kNv21Size; }
int LiveWorkBuffers() { return rig::array_new::Live(); }

int g_deliveries = 0;
void OnFrame(uint8_t*, uint32_t, int32_t, int32_t, int64_t) { ++g_deliveries; }

}  // namespace

KAVRO_REPLACE_ARRAY_NEW();

namespace {

class CameraAllocationFailure : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig::array_new::refuse = &RefuseTheSetSize;
    rig::array_new::track = &IsWorkBufferSize;
    recrt::FillAll();
    events_test::InstallFreshTable();
  }
  void Register() {
    recrt::ClearCalls();
    setOnCameraDataUpdate(&OnFrame, 1);
    handler_ =
        events_test::RegisteredHandler<KavroCameraDataHandler>(KAVRO_SLOT_setOnCameraDataUpdate);
  }
  void Fire() {
    recrt::RunOnRuntimeThread([&] { handler_(frame_.data(), kNv21Size, 640, 480, 0, nullptr); });
  }
  std::vector<uint8_t> frame_ = std::vector<uint8_t>(kNv21Size, 0x40);
  KavroCameraDataHandler handler_ = nullptr;
};

TEST_F(CameraAllocationFailure, EitherBufferFailingDropsTheFrameAndTheNextFrameRetries) {
  for (std::size_t refused : {kArgbSize, kNv21Size}) {
    SCOPED_TRACE(refused);
    Register();
    g_deliveries = 0;
    g_refused_size = refused;
    Fire();
    Fire();
    EXPECT_EQ(cameraData, nullptr);
    EXPECT_EQ(cameraDataNv21, nullptr);
    EXPECT_EQ(LiveWorkBuffers(), 0);  // an ARGB buffer made before the failure is gone
    EXPECT_EQ(g_deliveries, 0);

    g_refused_size = 0;
    Fire();  // prepares
    EXPECT_EQ(LiveWorkBuffers(), 2);
    EXPECT_EQ(g_deliveries, 0);
    Fire();
    EXPECT_EQ(g_deliveries, 1);
    EXPECT_TRUE(events_test::IsFree(mutexCamera));

    clearOnCameraDataUpdate();
    EXPECT_EQ(LiveWorkBuffers(), 0);
  }
}

}  // namespace
