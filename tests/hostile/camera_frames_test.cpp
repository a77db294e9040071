// Camera frames a runtime should not send: size 0, shorter than the
// luminance plane, longer than the NV21 size, a width or height of 0 or 1,
// odd sizes, a size or picture size that changes from frame to frame, a null
// frame with size 0. Frames end right before an inaccessible page, so any
// read past a frame faults (libyuv's too, which no sanitizer instruments);
// the callback reads every byte it is told it got, so a size that overstates
// the buffer is caught by AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/hostile/guarded_bytes.h"
#include "tests/hostile/hostile_runtime.h"

namespace {

struct Delivery {
  const uint8_t* data;
  uint32_t size;
  int32_t width;
  int32_t height;
  int64_t value;
  bool work_buffer;  // the library's buffer, not the runtime's frame
};
std::vector<Delivery> g_deliveries;
volatile uint32_t g_checksum = 0;

void OnFrame(uint8_t* data, uint32_t size, int32_t width, int32_t height, int64_t value) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += data[i];
  g_checksum = g_checksum + sum;
  // Single-threaded here: the globals can be read while the callback runs.
  const bool work_buffer = data != nullptr && (data == cameraData || data == cameraDataNv21);
  g_deliveries.push_back(Delivery{data, size, width, height, value, work_buffer});
}

struct FrameShape {
  uint32_t size;
  uint16_t width;
  uint16_t height;
};

// Frames of one registration, in order; the last value tags each frame.
void Send(const std::vector<FrameShape>& frames) {
  int64_t value = 0;
  for (const FrameShape& shape : frames) {
    hostile::GuardedBytes frame(shape.size, 0x30);
    onCameraDataUpdate(frame.data(), shape.size, shape.width, shape.height, ++value,
                       reinterpret_cast<void*>(uintptr_t{0x8}));
  }
}

uint32_t Nv21Size(uint16_t w, uint16_t h) {
  return static_cast<uint32_t>(static_cast<double>(uint32_t{w} * h) * 1.5);
}

// Odd, degenerate and changing shapes, all in one registration.
std::vector<FrameShape> HostileSequence() {
  return {
      {0, 640, 480},  // empty first frame
      {0, 640, 480},
      {100, 640, 480},     // shorter than the luminance plane
      {307200, 640, 480},  // the luminance plane alone
      {460800, 640, 480},  // exactly the NV21 size
      {900000, 640, 480},  // longer than the NV21 size
      {13, 3, 3},          // odd size: 3 x 3 x 1.5 = 13.5, truncated
      {13, 3, 3},
      {14, 3, 3},
      {1, 1, 1},  // width and height 1
      {1, 1, 1},
      {5, 1, 5},
      {5, 5, 1},
      {0, 0, 480},  // width 0
      {10, 0, 480},
      {0, 640, 0},  // height 0
      {0, 0, 0},
      {Nv21Size(641, 479), 641, 479},  // odd both ways, exact size
      {Nv21Size(641, 479), 641, 479},
      {Nv21Size(641, 479) + 1, 641, 479},
      {77, 1, 65535},  // the largest height with a sliver of a frame
  };
}

class HostileCameraFrames : public testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { hostile::Install(); }
};

TEST_P(HostileCameraFrames, OddFramesAreDeliveredWithinTheirBuffersOrDropped) {
  const uint8_t data_type = static_cast<uint8_t>(GetParam());
  g_deliveries.clear();
  setOnCameraDataUpdate(&OnFrame, data_type);
  ASSERT_EQ(hostile::CameraHandler(), &onCameraDataUpdate);
  Send(HostileSequence());
  // A null frame with size 0, for every shape that got this far.
  onCameraDataUpdate(nullptr, 0, 640, 480, 99, nullptr);
  onCameraDataUpdate(nullptr, 0, 640, 480, 100, nullptr);
  onCameraDataUpdate(nullptr, 0, 3, 3, 101, nullptr);
  onCameraDataUpdate(nullptr, 0, 3, 3, 102, nullptr);

  // The runtime's own frames (direct delivery) come as they were sent, and
  // the callback read every byte of them; the work buffers are sized by the
  // frame's own picture size.
  for (const Delivery& d : g_deliveries) {
    if (!d.work_buffer) continue;
    if (data_type == 1) {
      EXPECT_EQ(d.size, static_cast<uint32_t>(d.width) * d.height * 4);
    } else {
      EXPECT_EQ(d.size, Nv21Size(d.width, d.height)) << d.width << "x" << d.height;
    }
  }
  if (data_type == 1) {
    for (const Delivery& d : g_deliveries) EXPECT_TRUE(d.work_buffer);
  }
  if (data_type == 3) {
    EXPECT_EQ(g_deliveries.size(), HostileSequence().size() + 4);  // every frame, as it came
  } else if (data_type != 1 && data_type != 2) {
    EXPECT_TRUE(g_deliveries.empty());
  }
  clearOnCameraDataUpdate();
  EXPECT_EQ(cameraData, nullptr);
  EXPECT_EQ(cameraDataNv21, nullptr);
  const std::size_t delivered = g_deliveries.size();
  Send({{460800, 640, 480}, {460800, 640, 480}});
  EXPECT_EQ(g_deliveries.size(), delivered) << "a frame reached a cleared callback";
}

INSTANTIATE_TEST_SUITE_P(EveryDataType, HostileCameraFrames, testing::Values(0, 1, 2, 3, 4, 255));

TEST(HostileCameraFramesAcrossRegistrations, ChangingTheDataTypeWithoutClearing) {
  hostile::Install();
  g_deliveries.clear();
  // Direct mode, then ARGB, then NV21 with shorter frames, without clearing.
  for (uint8_t data_type : {2, 1, 2, 3, 1, 0, 1}) {
    setOnCameraDataUpdate(&OnFrame, data_type);
    Send({{460800, 640, 480}, {460800, 640, 480}, {1000, 640, 480}, {13, 3, 3}, {13, 3, 3}});
  }
  clearOnCameraDataUpdate();
  clearOnCameraDataUpdate();  // twice, and without a registration
  for (const Delivery& d : g_deliveries) EXPECT_NE(d.data, nullptr);
}

TEST(HostileCameraFramesAcrossRegistrations, APictureSizeBeyondAnyCameraAllocatesNothing) {
  hostile::Install();
  for (uint8_t data_type : {1, 2, 0}) {
    g_deliveries.clear();
    setOnCameraDataUpdate(&OnFrame, data_type);
    // A few bytes that claim a 40000 x 40000 picture: gigabytes of work
    // buffers if the claim were believed.
    Send({{4, 40000, 40000}, {4, 40000, 40000}, {4, 65535, 65535}});
    EXPECT_EQ(cameraDataNv21, nullptr);
    EXPECT_EQ(cameraData, nullptr);
    EXPECT_TRUE(g_deliveries.empty());
    // Frames of an honest size are prepared for and delivered as usual.
    Send({{460800, 640, 480}, {460800, 640, 480}});
    EXPECT_EQ(g_deliveries.size(), data_type == 0 ? 0u : 1u) << int{data_type};
    clearOnCameraDataUpdate();
  }
}

// The largest picture the work buffers are made for is 8192 x 8192 pixels:
// a frame of that size claimed with a few bytes is prepared for, one more
// row is not.
TEST(HostileCameraFramesAcrossRegistrations, WorkBuffersAreMadeUpToTheLargestPictureAndNoFurther) {
  hostile::Install();
  constexpr uint8_t kNv21 = 2;
  struct Case {
    uint16_t width;
    uint16_t height;
    bool prepared;
  };
  for (const Case& c : {Case{8192, 8192, true}, Case{8192, 8193, false}, Case{8193, 8192, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    setOnCameraDataUpdate(&OnFrame, kNv21);
    Send({{4, c.width, c.height}});
    EXPECT_EQ(cameraDataNv21 != nullptr, c.prepared);
    clearOnCameraDataUpdate();
  }
}

}  // namespace
