// The NV21 row-delta filter: what it makes of a small frame, that decoding
// undoes it for any bytes, and which sizes count as NV21.
#include "tools/capture/frame_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kavro::capture;  // NOLINT

TEST(CaptureFrameFilter, LumaByOneVuByTwoWithinEachRow) {
  // 4x2: two luma rows of 4, one V/U row of 4 (V U V U).
  const std::vector<uint8_t> frame = {10, 12, 11, 255, 0, 1, 3, 6, 100, 50, 90, 60};
  std::vector<uint8_t> encoded(frame.size());
  DeltaEncodeNv21(frame.data(), encoded.data(), 4, 2);
  const std::vector<uint8_t> expected = {10, 2, 255, 244, 0, 1, 2, 3, 100, 50, 246, 10};
  EXPECT_EQ(encoded, expected);
  DeltaDecodeNv21(encoded.data(), 4, 2);
  EXPECT_EQ(encoded, frame);
}

TEST(CaptureFrameFilter, DecodingUndoesEncodingForAnyBytes) {
  const uint32_t width = 22, height = 14;
  std::vector<uint8_t> frame(width * height * 3 / 2);
  uint32_t state = 12345;
  for (uint8_t& byte : frame)
    byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
  std::vector<uint8_t> encoded(frame.size());
  DeltaEncodeNv21(frame.data(), encoded.data(), width, height);
  EXPECT_NE(encoded, frame);
  DeltaDecodeNv21(encoded.data(), width, height);
  EXPECT_EQ(encoded, frame);
}

TEST(CaptureFrameFilter, OnlyNv21SizesWithEvenDimensionsQualify) {
  EXPECT_TRUE(IsNv21Frame(640 * 480 * 3 / 2, 640, 480));
  EXPECT_TRUE(IsNv21Frame(6, 2, 2));
  EXPECT_FALSE(IsNv21Frame(640 * 480 * 3 / 2 - 1, 640, 480));
  EXPECT_FALSE(IsNv21Frame(640 * 480 * 4, 640, 480));
  EXPECT_FALSE(IsNv21Frame(15 * 4 * 3 / 2, 15, 4));
  EXPECT_FALSE(IsNv21Frame(0, 0, 0));
}

}  // namespace
