// Fixed-size vectors, their free functions and the degree wrapping helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavroxr/cardboard_math.h"
#include "tests/math/same_bits.h"

namespace {

using cardboard::Vector;
using mathtest::SameBits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

void ExpectVector(const Vector<3>& v, double x, double y, double z) {
  EXPECT_TRUE(SameBits(v[0], x));
  EXPECT_TRUE(SameBits(v[1], y));
  EXPECT_TRUE(SameBits(v[2], z));
}

void ExpectVector(const Vector<4>& v, double x, double y, double z, double w) {
  EXPECT_TRUE(SameBits(v[0], x));
  EXPECT_TRUE(SameBits(v[1], y));
  EXPECT_TRUE(SameBits(v[2], z));
  EXPECT_TRUE(SameBits(v[3], w));
}

TEST(VectorTest, ConstructorsSetAndComponents) {
  ExpectVector(Vector<3>(), 0.0, 0.0, 0.0);
  ExpectVector(Vector<4>(), 0.0, 0.0, 0.0, 0.0);
  ExpectVector(Vector<3>::Zero(), 0.0, 0.0, 0.0);
  ExpectVector(Vector<4>::Zero(), 0.0, 0.0, 0.0, 0.0);
  ExpectVector(Vector<4>(Vector<3>(1, 2, 3), 4), 1.0, 2.0, 3.0, 4.0);

  Vector<4> v(1, 2, 3, 4);
  v.Set(-5, 6, -7, 8);
  ExpectVector(v, -5.0, 6.0, -7.0, 8.0);

  Vector<3> u(1, 2, 3);
  u[1] = 9;
  ExpectVector(u, 1.0, 9.0, 3.0);
}

TEST(VectorTest, ScaleSumAndDivide) {
  const Vector<3> a(1, -2, 0.5);
  ExpectVector(Vector<3>::Scale(a, 3), 3.0, -6.0, 1.5);
  ExpectVector(a * 3.0, 3.0, -6.0, 1.5);
  ExpectVector(3.0 * a, 3.0, -6.0, 1.5);
  ExpectVector(Vector<3>::Sum(a, Vector<3>(1, 1, 1)), 2.0, -1.0, 1.5);
  ExpectVector(a + Vector<3>(1, 1, 1), 2.0, -1.0, 1.5);

  Vector<3> d(1, -2, 0);
  d.Divide(4);
  ExpectVector(d, 0.25, -0.5, 0.0);
  d /= 0.0;  // IEEE division: infinities and NaN, no error
  EXPECT_EQ(d[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(d[1], -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(d[2]));

  Vector<4> e(1, 2, 3, 4);
  e /= 2;
  ExpectVector(e, 0.5, 1.0, 1.5, 2.0);
  e.Divide(0.5);
  ExpectVector(e, 1.0, 2.0, 3.0, 4.0);
}

TEST(VectorTest, DotSumsLeftToRightWithSeparateRounding) {
  struct Case {
    Vector<3> a, b;
    double dot;
  };
  const double x = 1.0 + 0x1p-27;  // x·x = 1 + 2^-26 + 2^-54 before rounding
  const Case cases[] = {
      {{1, 2, 3}, {4, -5, 6}, 12.0},
      // (1e16 + 1) rounds back to 1e16 before the last term cancels it.
      {{1e16, 1, -1e16}, {1, 1, 1}, 0.0},
      // Rounding x·x on its own cancels exactly; a fused multiply-add of the
      // first two terms would leave 2^-54.
      {{x, 1, 0}, {x, -(1.0 + 0x1p-26), 0}, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameBits(cardboard::Dot(c.a, c.b), c.dot)) << c.a[0] << " " << c.a[1];
  }
  EXPECT_TRUE(SameBits(cardboard::Dot(Vector<4>(1e16, 1, -1e16, 2), Vector<4>(1, 1, 1, 1)), 2.0));
  EXPECT_TRUE(SameBits(cardboard::Dot(Vector<4>(1, 2, 3, 4), Vector<4>(5, 6, 7, 8)), 70.0));
}

TEST(VectorTest, LengthsAndCross) {
  EXPECT_TRUE(SameBits(cardboard::LengthSquared(Vector<3>(3, 0, 4)), 25.0));
  EXPECT_TRUE(SameBits(cardboard::Length(Vector<3>(3, 0, 4)), 5.0));
  EXPECT_TRUE(SameBits(cardboard::LengthSquared(Vector<4>(1, 1, 1, 1)), 4.0));
  EXPECT_TRUE(SameBits(cardboard::Length(Vector<4>(1, 1, 1, 1)), 2.0));

  struct Case {
    Vector<3> a, b, cross;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
  };
  for (const Case& c : cases) {
    ExpectVector(cardboard::Cross(c.a, c.b), c.cross[0], c.cross[1], c.cross[2]);
  }
}

TEST(VectorTest, NormalizeDividesUnlessTheLengthIsExactlyZero) {
  Vector<3> zero;
  EXPECT_FALSE(cardboard::Normalize(&zero));
  ExpectVector(zero, 0.0, 0.0, 0.0);

  Vector<3> v(3, 0, 4);
  EXPECT_TRUE(cardboard::Normalize(&v));
  ExpectVector(v, 0x1.3333333333333p-1, 0.0, 0x1.999999999999ap-1);  // 0.6, 0, 0.8

  // No tolerance: a tiny length still divides.
  Vector<3> tiny(0x1p-500, 0, 0);
  EXPECT_TRUE(cardboard::Normalize(&tiny));
  ExpectVector(tiny, 1.0, 0.0, 0.0);

  // A NaN length is not zero: divided, and reported as done.
  Vector<3> with_nan(1, kNaN, 0);
  EXPECT_TRUE(cardboard::Normalize(&with_nan));
  EXPECT_TRUE(std::isnan(with_nan[0]));

  Vector<4> zero4;
  EXPECT_FALSE(cardboard::Normalize(&zero4));
  ExpectVector(zero4, 0.0, 0.0, 0.0, 0.0);
  Vector<4> v4(0, 0, 0, 2);
  EXPECT_TRUE(cardboard::Normalize(&v4));
  ExpectVector(v4, 0.0, 0.0, 0.0, 1.0);

  EXPECT_FALSE(cardboard::Normalize(static_cast<Vector<3>*>(nullptr)));
  EXPECT_FALSE(cardboard::Normalize(static_cast<Vector<4>*>(nullptr)));
}

TEST(VectorTest, NormalizedReturnsAUnitCopyOrZero) {
  const Vector<4> v(0, 3, 0, 4);
  ExpectVector(cardboard::Normalized(v), 0.0, 0x1.3333333333333p-1, 0.0, 0x1.999999999999ap-1);
  ExpectVector(v, 0.0, 3.0, 0.0, 4.0);  // the argument is untouched
  ExpectVector(cardboard::Normalized(Vector<4>()), 0.0, 0.0, 0.0, 0.0);
  // -0.0 has length zero as well; the result is the +0.0 zero vector.
  ExpectVector(cardboard::Normalized(Vector<4>(-0.0, 0, 0, -0.0)), 0.0, 0.0, 0.0, 0.0);
}

TEST(VectorTest, To360WrapsByTruncatingTurns) {
  struct Case {
    float in, out;
  };
  const Case cases[] = {
      {0.0f, 0.0f},
      {-90.0f, 270.0f},
      {720.0f, 0.0f},
      {359.5f, 359.5f},
      {360.0f, 0.0f},
      {-0.5f, 359.5f},
      {-2880.0f, 0.0f},
      {1e6f, 280.0f},
      // Below -2880 the truncation toward zero leaves (-360, 0].
      {-3000.0f, -120.0f},
      {-3240.0f, 0.0f},
      {-3241.0f, -1.0f},
      {-1e6f, -280.0f},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameBits(cardboard::To360(c.in), c.out)) << "To360(" << c.in << ")";
  }
}

TEST(VectorTest, To360BeyondTheInt32TurnCountIsTheExactRemainder) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    float in, out;
  };
  const Case cases[] = {
      // Still within the int32 turn count: the integer steps, with their
      // float rounding. 2147480064 + 2880 = 2147482880 is 5965230 turns, whose
      // 2147482800 degrees round to the float 2147482752, leaving 128.
      {2147480064.0f, 128.0f},
      {-0x1p31f, -256.0f},
      // Beyond it: the exact remainder of the float angle + 2880, keeping its
      // sign. 2^31 + 2880 rounds to 2147486464 = 5965240 × 360 + 64.
      {0x1p31f, 64.0f},
      // 3e9 + 2880 rounds to 3000002816 = 8333341 × 360 + 56.
      {3e9f, 56.0f},
      // -3e9 + 2880 rounds to -2999997184 = -(8333325 × 360 + 184).
      {-3e9f, -184.0f},
      {1e30f, 120.0f},
      // (2^24 - 1) · 2^104 is a multiple of 360.
      {kMax, 0.0f},
      {-kMax, -0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameBits(cardboard::To360(c.in), c.out)) << "To360(" << c.in << ")";
  }
  EXPECT_TRUE(std::isnan(cardboard::To360(kNaNf)));
  EXPECT_TRUE(std::isnan(cardboard::To360(kInff)));
  EXPECT_TRUE(std::isnan(cardboard::To360(-kInff)));
}

TEST(VectorTest, To180FoldsAbove180AndWidensToDouble) {
  struct Case {
    float in;
    double out;
  };
  const Case cases[] = {
      {270.0f, -90.0},
      {180.0f, 180.0},
      {-180.0f, 180.0},
      {540.0f, 180.0},
      {180.5f, -179.5},
      {-179.5f, -179.5},
      {0.0f, 0.0},
      {-3000.0f, -120.0},
      {3e9f, 56.0},
      {-3e9f, -184.0},
      // 0.1f + 2880 rounds to 2880 + 410/4096 in single precision.
      {0.1f, 0x1.9ap-4},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameBits(cardboard::To180(c.in), c.out)) << "To180(" << c.in << ")";
  }
  EXPECT_TRUE(std::isnan(cardboard::To180(kNaNf)));
}

}  // namespace
