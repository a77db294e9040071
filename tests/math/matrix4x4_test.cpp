// The single-precision 4x4 matrices and helpers of cardboard::Matrix4x4 and
// cbdt.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "kavroxr/cardboard_math.h"
#include "tests/math/same_bits.h"

namespace {

using mathtest::SameBits;
using Flat = std::array<float, 16>;

constexpr float kHalfPif = 0x1.921fb6p+0f;  // pi/2 rounded to float
constexpr float kPif = 0x1.921fb6p+1f;
constexpr float kQuarterPif = 0x1.921fb6p-1f;
constexpr float kHalfSqrt2f = 0x1.6a09e6p-1f;
// "Within rounding" for single-precision results of a few operations.
constexpr float kRoundingf = 1e-6f;

Flat ToFlat(const cardboard::Matrix4x4& m) {
  Flat flat;
  flat.fill(99.0f);
  m.ToArray(flat.data());
  return flat;
}

void ExpectFlat(const Flat& actual, const Flat& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(SameBits(actual[i], expected[i])) << "index " << i;
}

cbdt::Matrix4x4 FromFlat(Flat flat) { return cbdt::GetMatrixFromGlArray(flat.data()); }

TEST(CardboardMatrix4x4Test, IdentityZerosAndTranslation) {
  ExpectFlat(ToFlat(cardboard::Matrix4x4::Identity()),
             {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  ExpectFlat(ToFlat(cardboard::Matrix4x4::Zeros()), {});
  // The translation sits in the fourth column, m[3][0..2].
  const cardboard::Matrix4x4 t = cardboard::Matrix4x4::Translation(1, 2, 3);
  ExpectFlat(ToFlat(t), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  EXPECT_EQ(t.m[3][1], 2.0f);
  t.ToArray(nullptr);  // ignored
}

TEST(CardboardMatrix4x4Test, SymmetricPerspective) {
  const Flat p = ToFlat(cardboard::Matrix4x4::Perspective(
      {kQuarterPif, kQuarterPif, kQuarterPif, kQuarterPif}, 1.0f, 3.0f));
  // The scale terms go through tanf: 1 within rounding.
  EXPECT_NEAR(p[0], 1.0f, kRoundingf);
  EXPECT_NEAR(p[5], 1.0f, kRoundingf);
  EXPECT_TRUE(SameBits(p[0], p[5]));
  // right + left and top + bottom cancel exactly; the depth terms are exact.
  Flat rest = p;
  rest[0] = rest[5] = 0;
  ExpectFlat(rest, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0});
}

TEST(CardboardMatrix4x4Test, OffAxisPerspectiveFollowsTheFourAngles) {
  const std::array<float, 4> fov = {0.1f, 0.5f, 0.3f, 0.2f};
  const float n = 0.5f, f = 10.0f;
  const Flat p = ToFlat(cardboard::Matrix4x4::Perspective(fov, n, f));
  const float left = (-std::tan(fov[0])) * n, right = std::tan(fov[1]) * n;
  const float bottom = (-std::tan(fov[2])) * n, top = std::tan(fov[3]) * n;
  EXPECT_LT(left, 0.0f);
  EXPECT_GT(top, 0.0f);
  // Each term is formed in single precision in the order written.
  EXPECT_TRUE(SameBits(p[0], (2.0f * n) / (right - left)));
  EXPECT_TRUE(SameBits(p[5], (2.0f * n) / (top - bottom)));
  EXPECT_TRUE(SameBits(p[8], (right + left) / (right - left)));
  EXPECT_TRUE(SameBits(p[9], (top + bottom) / (top - bottom)));
  EXPECT_TRUE(SameBits(p[10], (n + f) / (n - f)));
  EXPECT_TRUE(SameBits(p[14], ((2.0f * n) * f) / (n - f)));
  EXPECT_TRUE(SameBits(p[11], -1.0f));
  for (int i : {1, 2, 3, 4, 6, 7, 12, 13, 15}) EXPECT_TRUE(SameBits(p[i], 0.0f)) << i;
  // Wider to the right and the bottom: the centre moves right and down.
  EXPECT_GT(p[8], 0.0f);
  EXPECT_LT(p[9], 0.0f);
}

TEST(CbdtTest, ArraysAndTranslation) {
  Flat values;
  for (int i = 0; i < 16; ++i) values[i] = i + 0.5f;
  cbdt::Matrix4x4 m = FromFlat(values);
  ExpectFlat(m.ToGlArray(), values);
  EXPECT_EQ(std::memcmp(&m, values.data(), sizeof(m)), 0);
  ExpectFlat(cbdt::GetMatrixFromGlArray(nullptr).ToGlArray(), {});

  cbdt::Matrix4x4 t = cbdt::GetTranslationMatrix({4, 5, 6});
  ExpectFlat(t.ToGlArray(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1});
  const std::array<float, 4> moved = t * std::array<float, 4>{0, 0, 0, 1};
  EXPECT_TRUE(SameBits(moved[0], 4.0f));
  EXPECT_TRUE(SameBits(moved[1], 5.0f));
  EXPECT_TRUE(SameBits(moved[2], 6.0f));
  EXPECT_TRUE(SameBits(moved[3], 1.0f));
}

TEST(CbdtTest, ProductsAreColumnMajorAndSumInOrder) {
  Flat values;
  for (int i = 0; i < 16; ++i) values[i] = i * 1.25f - 7.0f;
  values[5] = 0.0f;  // a +0.0 element survives the identity products
  cbdt::Matrix4x4 m = FromFlat(values);
  cbdt::Matrix4x4 identity = FromFlat({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  ExpectFlat((identity * m).ToGlArray(), values);
  ExpectFlat((m * identity).ToGlArray(), values);

  // this × other, element (r, c) at 4c + r: a translation after a scale.
  cbdt::Matrix4x4 scale = FromFlat({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
  cbdt::Matrix4x4 move = cbdt::GetTranslationMatrix({1, 2, 3});
  ExpectFlat((move * scale).ToGlArray(), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
  ExpectFlat((scale * move).ToGlArray(), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1});

  // Row 0 is (1e8, 1, -1e8, 0): (1e8 + 1) rounds back to 1e8 in single
  // precision before -1e8 cancels it.
  cbdt::Matrix4x4 big = FromFlat({1e8f, 0, 0, 0, 1, 0, 0, 0, -1e8f, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(SameBits((big * std::array<float, 4>{1, 1, 1, 1})[0], 0.0f));
  cbdt::Matrix4x4 ones = FromFlat({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(SameBits((big * ones).ToGlArray()[0], 0.0f));
}

// Inputs whose single-precision sums round differently when grouped
// otherwise: one decimal each. The expected bits are worked out in the
// written order, every operation rounded on its own, by
// tests/math/expected_bits.py, which also counts the results another
// grouping changes.
TEST(CbdtTest, ProductsKeepTheirWrittenGrouping) {
  cbdt::Matrix4x4 a = FromFlat({-2.1f, 2.5f, 2.9f, 0.3f, -0.6f, 1.7f, -3.0f, 1.2f, 1.9f, -2.6f,
                                -2.0f, 1.8f, 0.7f, -2.8f, -1.1f, 1.9f});
  cbdt::Matrix4x4 b = FromFlat({-2.9f, 2.2f, 2.5f, -1.3f, 0.0f, 0.8f, 1.6f, 2.8f, 2.6f, -0.6f, 1.5f,
                                2.0f, 2.8f, -0.3f, -0.5f, 1.6f});
  ExpectFlat((a * b).ToGlArray(),
             {0x1.13852p+3f, -0x1.97ae16p+2f, -0x1.2947bp+4f, 0x1.e66668p+1f, 0x1.2147aep+2f,
              -0x1.547aep+3f, -0x1.15c29p+3f, 0x1.251eb8p+3f, -0x1.b33324p-1f, -0x1.0147acp+2f,
              0x1.08f5c4p+2f, 0x1.a3d708p+2f, -0x1.61eb84p+2f, 0x1.a7ae14p+1f, 0x1.0851eap+3f,
              0x1.4f5c28p+1f});

  cbdt::Matrix4x4 m = FromFlat({0.0f, 2.4f, 1.0f, 0.0f, -2.5f, -0.8f, 2.1f, -2.6f, -0.4f, 2.7f,
                                -2.1f, -2.9f, -1.2f, -0.3f, 1.9f, -0.4f});
  const std::array<float, 4> v = m * std::array<float, 4>{2.5f, -2.3f, -2.8f, 0.8f};
  EXPECT_TRUE(SameBits(v[0], 0x1.7a3d7p+2f));
  EXPECT_TRUE(SameBits(v[1], 0x1.47ae8p-5f));
  EXPECT_TRUE(SameBits(v[2], 0x1.447ae2p+2f));
  EXPECT_TRUE(SameBits(v[3], 0x1.b8f5c2p+3f));
}

TEST(CbdtTest, QuaternionToMatrix) {
  cbdt::Quatf identity{0, 0, 0, 1};
  ExpectFlat(identity.ToMatrix().ToGlArray(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

  // A quarter turn about +z: the first column is +y.
  cbdt::Quatf quarter_z{0, 0, kHalfSqrt2f, kHalfSqrt2f};
  const Flat m = quarter_z.ToMatrix().ToGlArray();
  const Flat expected = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], kRoundingf) << i;

  // Not normalised first: (2, 0, 0, 0) gives xx = 8.
  cbdt::Quatf long_x{2, 0, 0, 0};
  ExpectFlat(long_x.ToMatrix().ToGlArray(), {1, 0, 0, 0, 0, -7, 0, 0, 0, 0, -7, 0, 0, 0, 0, 1});
}

TEST(CbdtTest, AngleBetweenVectors) {
  struct Case {
    std::array<float, 4> a, b;
    float angle;
  };
  const Case cases[] = {
      {{1, 0, 0, 5}, {0, 2, 0, -7}, kHalfPif},  // the fourth components are ignored
      {{1, 0, 0, 0}, {3, 0, 0, 1}, 0.0f},
      {{0, 1, 0, 0}, {0, -2, 0, 0}, kPif},
      {{1, 2, 3, 0}, {0, 0, 0, 0}, 0.0f},  // NaN quotient clamps to 1
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f},
      // 0.1f·0.1f·3 = 0x1.eb852p-5 but (la · lb) rounds below it: the
      // quotient exceeds 1 and clamps, instead of acosf giving NaN.
      {{0.1f, 0.1f, 0.1f, 0}, {0.1f, 0.1f, 0.1f, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameBits(cbdt::AngleBetweenVectors(c.a, c.b), c.angle))
        << c.a[0] << " " << c.a[1] << " " << c.a[2];
  }
}

}  // namespace
