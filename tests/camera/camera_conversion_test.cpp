// nv21ToArgb against a reference written from the BT.601 limited-range
// equations:
//   R = 1.164 (Y - 16) + 1.596 (V - 128)
//   G = 1.164 (Y - 16) - 0.391 (U - 128) - 0.813 (V - 128)
//   B = 1.164 (Y - 16) + 2.018 (U - 128)
// clamped to 0..255, with the NV21 layout the library states: a luminance
// plane of w × h bytes, then at offset w × h the V/U pairs, one per 2 × 2
// pixels, with row stride w. libyuv's ARGB is B, G, R, A in memory.
#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "kavroxr/loader_api.h"

namespace {

// libyuv works in fixed point with 6-bit coefficients (its blue coefficient
// is 2.0, not 2.018), which moves a channel by a few steps at most.
constexpr int kTolerance = 3;

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Bytes the conversion of a w × h image reads: the V/U plane reaches past the
// NV21 size when w or h is odd.
size_t ReadExtent(int w, int h) {
  return size_t(w) * h + size_t((h + 1) / 2 - 1) * w + 2 * size_t((w + 1) / 2);
}

std::vector<uint8_t> Reference(const std::vector<uint8_t>& nv21, int w, int h) {
  std::vector<uint8_t> argb(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t vu = size_t(w) * h + size_t(y / 2) * w + size_t(x / 2) * 2;
      const double luma = 1.164 * (nv21[size_t(y) * w + x] - 16);
      const double v = nv21[vu] - 128.0;
      const double u = nv21[vu + 1] - 128.0;
      uint8_t* out = &argb[(size_t(y) * w + x) * 4];
      out[0] = Clamp(luma + 2.018 * u);
      out[1] = Clamp(luma - 0.391 * u - 0.813 * v);
      out[2] = Clamp(luma + 1.596 * v);
      out[3] = 255;
    }
  }
  return argb;
}

// Colour blocks (saturated primaries and secondaries, white, black, the
// extremes of every plane) alternating with grey ramps over neutral chroma.
std::vector<uint8_t> TestImage(int w, int h) {
  struct Yuv {
    uint8_t y, u, v;
  };
  static const Yuv kColours[] = {
      {81, 90, 240},    // red
      {145, 54, 34},    // green
      {41, 240, 110},   // blue
      {210, 16, 146},   // yellow
      {170, 166, 16},   // cyan
      {106, 202, 222},  // magenta
      {235, 128, 128},  // white
      {16, 128, 128},   // black
      {255, 255, 255}, {0, 0, 0}, {255, 0, 255}, {0, 255, 0},
  };
  std::vector<uint8_t> nv21(ReadExtent(w, h));
  const size_t chroma = size_t(w) * h;
  for (int by = 0; by < (h + 1) / 2; ++by) {
    for (int bx = 0; bx < (w + 1) / 2; ++bx) {
      const bool ramp = (by % 3) == 2;
      const Yuv c = kColours[(bx + by * 5) % (sizeof(kColours) / sizeof(kColours[0]))];
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int x = bx * 2 + dx;
          const int y = by * 2 + dy;
          if (x >= w || y >= h) continue;
          nv21[size_t(y) * w + x] =
              ramp ? static_cast<uint8_t>(w > 1 ? x * 255 / (w - 1) : 128) : c.y;
        }
      }
      // With an odd width the last pair of a row shares a byte with the next
      // row's first pair; the reference reads the buffer as written.
      const size_t at = chroma + size_t(by) * w + size_t(bx) * 2;
      nv21[at] = ramp ? 128 : c.v;
      if (at + 1 < nv21.size()) nv21[at + 1] = ramp ? 128 : c.u;
    }
  }
  return nv21;
}

TEST(Nv21ToArgb, MatchesTheBt601LimitedRangeEquations) {
  const std::pair<int, int> sizes[] = {{1, 1},   {2, 2},  {3, 3},  {5, 7},    {16, 9},
                                       {33, 17}, {64, 2}, {2, 64}, {640, 480}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const std::vector<uint8_t> nv21 = TestImage(w, h);
    std::vector<uint8_t> argb(size_t(w) * h * 4, 0x11);
    ASSERT_EQ(nv21ToArgb(nv21.data(), argb.data(), w, h), 0);
    const std::vector<uint8_t> expected = Reference(nv21, w, h);
    int worst = 0;
    size_t worst_at = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
      const int error = std::abs(int{argb[i]} - int{expected[i]});
      if (error > worst) {
        worst = error;
        worst_at = i;
      }
    }
    EXPECT_LE(worst, kTolerance) << "pixel " << worst_at / 4 << " channel " << worst_at % 4 << ": "
                                 << int{argb[worst_at]} << " instead of "
                                 << int{expected[worst_at]};
  }
}

TEST(Nv21ToArgb, SaturatedColoursReachTheEndsOfTheRange) {
  // Pure red, green and blue at full strength, and white and black.
  struct Case {
    uint8_t y, u, v;
    int b, g, r;
  };
  const Case cases[] = {{81, 90, 240, 0, 0, 255},
                        {145, 54, 34, 0, 255, 0},
                        {41, 240, 110, 255, 0, 0},
                        {235, 128, 128, 255, 255, 255},
                        {16, 128, 128, 0, 0, 0}};
  for (const Case& c : cases) {
    const uint8_t nv21[6] = {c.y, c.y, c.y, c.y, c.v, c.u};
    uint8_t argb[16] = {};
    ASSERT_EQ(nv21ToArgb(nv21, argb, 2, 2), 0);
    for (int p = 0; p < 4; ++p) {
      EXPECT_NEAR(argb[p * 4 + 0], c.b, kTolerance);
      EXPECT_NEAR(argb[p * 4 + 1], c.g, kTolerance);
      EXPECT_NEAR(argb[p * 4 + 2], c.r, kTolerance);
      EXPECT_EQ(argb[p * 4 + 3], 255);
    }
  }
}

TEST(Nv21ToArgb, UnusableSizesConvertNothingAndReturnLibyuvsErrorStatus) {
  std::vector<uint8_t> nv21(64, 0x80);
  // What libyuv itself answers for a zero width.
  std::vector<uint8_t> scratch(64, 0x5a);
  const int libyuv_error =
      libyuv::NV21ToARGB(nv21.data(), 4, nv21.data() + 16, 4, scratch.data(), 16, 0, 4);
  ASSERT_NE(libyuv_error, 0);

  const int max = std::numeric_limits<int32_t>::max();
  const std::pair<int32_t, int32_t> sizes[] = {{0, 4},  {4, 0},   {0, 0},   {-2, 4},
                                               {4, -2}, {-4, -4}, {max, 1}, {max / 4 + 1, 1}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    std::vector<uint8_t> argb(64, 0x5a);
    EXPECT_EQ(nv21ToArgb(nv21.data(), argb.data(), w, h), libyuv_error);
    EXPECT_EQ(std::count(argb.begin(), argb.end(), 0x5a), 64);
  }
  std::vector<uint8_t> argb(64, 0x5a);
  EXPECT_EQ(nv21ToArgb(nullptr, argb.data(), 2, 2), libyuv_error);
  EXPECT_EQ(nv21ToArgb(nv21.data(), nullptr, 2, 2), libyuv_error);
  EXPECT_EQ(std::count(argb.begin(), argb.end(), 0x5a), 64);
}

}  // namespace
