// Rotations: quaternion storage, axis-angle and matrix conversions, the
// rotation between two directions, vector rotation and Euler angles.
#include <gtest/gtest.h>

#include <cmath>

#include "kavroxr/cardboard_math.h"
#include "tests/math/same_bits.h"

namespace {

using cardboard::Matrix3x3;
using cardboard::Rotation;
using cardboard::Vector;
using mathtest::SameBits;

constexpr double kHalfPi = 1.5707963267948966;
// 1 / sqrt(2), both rounded: the components of a normalised (0, 0, 1, 1).
constexpr double kHalfSqrt2 = 0x1.6a09e667f3bccp-1;
// "Within rounding" for results of a few operations on unit quantities.
constexpr double kRounding = 1e-15;

void ExpectQuaternion(const Rotation& r, double x, double y, double z, double w) {
  const Vector<4>& q = r.GetQuaternion();
  EXPECT_TRUE(SameBits(q[0], x));
  EXPECT_TRUE(SameBits(q[1], y));
  EXPECT_TRUE(SameBits(q[2], z));
  EXPECT_TRUE(SameBits(q[3], w));
}

Rotation AboutAxis(double x, double y, double z, double angle) {
  Rotation r;
  r.SetAxisAndAngle(Vector<3>(x, y, z), angle);
  return r;
}

// The Hamilton product a · b.
Vector<4> Multiply(const Vector<4>& a, const Vector<4>& b) {
  return Vector<4>(a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                   a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                   a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                   a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]);
}

TEST(RotationTest, QuaternionIsStoredNormalised) {
  ExpectQuaternion(Rotation(), 0.0, 0.0, 0.0, 1.0);
  ExpectQuaternion(Rotation::Identity(), 0.0, 0.0, 0.0, 1.0);

  Rotation r;
  r.SetQuaternion(Vector<4>(0, 0, 0, 2));
  ExpectQuaternion(r, 0.0, 0.0, 0.0, 1.0);
  r.SetQuaternion(Vector<4>(0, 0, 0, 0));  // stays zero: nothing to normalise
  ExpectQuaternion(r, 0.0, 0.0, 0.0, 0.0);
  ExpectQuaternion(Rotation::FromQuaternion(Vector<4>(0, 0, 3, 4)), 0.0, 0.0, 0.6, 0.8);
}

TEST(RotationTest, AxisAndAngle) {
  // Half of pi/2 through sin and cos, then normalised.
  const Rotation quarter_x = AboutAxis(2, 0, 0, kHalfPi);
  ExpectQuaternion(quarter_x, std::sin(kHalfPi / 2), 0.0, 0.0, std::cos(kHalfPi / 2));

  Rotation r = quarter_x;
  r.SetAxisAndAngle(Vector<3>(), 1.0);  // a zero axis gives the identity
  ExpectQuaternion(r, 0.0, 0.0, 0.0, 1.0);

  Vector<3> axis(9, 9, 9);
  double angle = 9;
  Rotation().GetAxisAndAngle(&axis, &angle);
  EXPECT_TRUE(SameBits(axis[0], 1.0));
  EXPECT_TRUE(SameBits(axis[1], 0.0));
  EXPECT_TRUE(SameBits(axis[2], 0.0));
  EXPECT_TRUE(SameBits(angle, 0.0));

  Rotation::FromQuaternion(Vector<4>(0, 0, 1, 1)).GetAxisAndAngle(&axis, &angle);
  EXPECT_TRUE(SameBits(axis[0], 0.0));
  EXPECT_TRUE(SameBits(axis[1], 0.0));
  EXPECT_TRUE(SameBits(axis[2], 1.0));
  EXPECT_NEAR(angle, kHalfPi, kRounding);

  // Either output may be left out.
  quarter_x.GetAxisAndAngle(nullptr, &angle);
  EXPECT_NEAR(angle, kHalfPi, kRounding);
  axis = Vector<3>();
  quarter_x.GetAxisAndAngle(&axis, nullptr);
  EXPECT_TRUE(SameBits(axis[0], 1.0));
}

TEST(RotationTest, RotationMatrixUsesAllFourSquares) {
  const Rotation quarter_z = Rotation::FromQuaternion(Vector<4>(0, 0, 1, 1));
  const Matrix3x3 m = cardboard::RotationMatrixNH(quarter_z);
  const double expected[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m(r, c), expected[r][c], kRounding);

  // The zero quaternion: all four squares vanish, so the diagonal is 0, not 1.
  const Matrix3x3 zero = cardboard::RotationMatrixNH(Rotation::FromQuaternion(Vector<4>()));
  EXPECT_TRUE(Matrix3x3::AreEqual(zero, Matrix3x3::Zero()));
}

TEST(RotationTest, FromRotationMatrixPicksTheLargestCandidate) {
  struct Case {
    Matrix3x3 m;
    double x, y, z, w;
  };
  const Case cases[] = {
      {Matrix3x3::Identity(), 0, 0, 0, 1},
      {Matrix3x3(1, 0, 0, 0, -1, 0, 0, 0, -1), 1, 0, 0, 0},
      {Matrix3x3(-1, 0, 0, 0, 1, 0, 0, 0, -1), 0, 1, 0, 0},
      {Matrix3x3(-1, 0, 0, 0, -1, 0, 0, 0, 1), 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    ExpectQuaternion(Rotation::FromRotationMatrix(c.m), c.x, c.y, c.z, c.w);
  }

  // Matrices of rotations near each of the four cases come back as the same
  // rotation (q or -q) within rounding.
  const Rotation rotations[] = {AboutAxis(1, 2, 3, 0.5), AboutAxis(1, 0.1, 0.2, 3.0),
                                AboutAxis(0.1, 1, 0.2, 3.0), AboutAxis(0.1, 0.2, 1, 3.0)};
  for (const Rotation& r : rotations) {
    const Vector<4>& q = r.GetQuaternion();
    const Vector<4> back =
        Rotation::FromRotationMatrix(cardboard::RotationMatrixNH(r)).GetQuaternion();
    const double sign = cardboard::Dot(q, back) < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(sign * back[i], q[i], kRounding) << i;
  }
}

// Inputs whose sums round differently when grouped otherwise: one decimal
// each. The expected bits are worked out in the written order, every
// operation rounded on its own, by tests/math/expected_bits.py, which also
// counts the results another grouping changes. The stored (normalised)
// quaternions are checked first, since every result builds on them.
TEST(RotationTest, RotationMatrixSumsTheDiagonalInTheWrittenOrder) {
  const Rotation r = Rotation::FromQuaternion(Vector<4>(-0.5, 0.7, -0.8, 0.4));
  ExpectQuaternion(r, -0x1.9c94d3d9b5a76p-2, 0x1.20ce944b98c1fp-1, -0x1.4a10a97af7b92p-1,
                   0x1.4a10a97af7b92p-2);
  const Matrix3x3 m = cardboard::RotationMatrixNH(r);
  const double expected[3][3] = {
      {-0x1.dec0d4c77b033p-2, -0x1.3f2b3884fcacp-5, 0x1.c427e567109f8p-1},
      {-0x1.bd81a98ef6069p-1, -0x1.3f2b3884fcad2p-3, -0x1.dec0d4c77b034p-2},
      {0x1.3f2b3884fcacep-3, -0x1.f959c427e567p-1, 0x1.3f2b3884fcae2p-5},
  };
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_TRUE(SameBits(m(row, column), expected[row][column])) << row << ", " << column;
}

TEST(RotationTest, ApplyToVectorSumsInTheWrittenOrder) {
  const Rotation r = Rotation::FromQuaternion(Vector<4>(0.4, 0.3, -0.6, -0.9));
  ExpectQuaternion(r, 0x1.57ba8b0ee01bap-2, 0x1.01cbe84b2814bp-2, -0x1.01cbe84b2814bp-1,
                   -0x1.82b1dc70bc1f1p-1);
  const Vector<3> v = r.ApplyToVector(Vector<3>(-1.0, 0.9, 1.7));
  EXPECT_TRUE(SameBits(v[0], -0x1.0f52edf8c9ea6p+1));
  EXPECT_TRUE(SameBits(v[1], -0x1.07eeb165adcbp-2));
  EXPECT_TRUE(SameBits(v[2], 0x1.7fa3b21e498dap-2));
}

TEST(RotationTest, FromRotationMatrixSumsTheCandidatesInTheWrittenOrder) {
  // One matrix for each case (t0 to t3 the largest candidate); they need not
  // be rotations.
  struct Case {
    Matrix3x3 m;
    double x, y, z, w;
  };
  const Case cases[] = {
      {Matrix3x3(0.6, 0.4, 0.5, 0.2, 0.1, -0.7, 0.9, -0.3, 0.6), 0x1.58a3d9058cd65p-3,
       -0x1.58a3d9058cd66p-3, -0x1.58a3d9058cd66p-4, 0x1.ef6b87f7fa743p-1},
      {Matrix3x3(0.8, 0.6, 0.8, 0.8, -0.5, -0.2, 0.6, -0.8, -0.3), 0x1.90a4e4fcc1f97p-1,
       0x1.af768072a982cp-2, 0x1.af768072a982cp-2, -0x1.71d34986da703p-3},
      {Matrix3x3(-0.8, 0.0, 0.5, -0.7, 0.5, -0.9, 0.4, 0.9, -0.3), -0x1.0a0788d1f04e2p-2,
       0x1.ee0dfe182bfecp-1, 0.0, 0x1.30089c5da4eb8p-5},
      {Matrix3x3(-0.2, -0.8, 0.8, -0.6, -0.7, -0.7, -0.1, -0.8, 0.3), 0x1.03ab53797ee0ap-2,
       -0x1.1637904b51153p-1, 0x1.980d3a0810856p-1, 0x1.28c3cd1d2349fp-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m(0, 0));
    ExpectQuaternion(Rotation::FromRotationMatrix(c.m), c.x, c.y, c.z, c.w);
  }
}

TEST(RotationTest, RotateInto) {
  ExpectQuaternion(Rotation::RotateInto(Vector<3>(1, 0, 0), Vector<3>(0, 1, 0)), 0.0, 0.0,
                   kHalfSqrt2, kHalfSqrt2);
  // Lengths do not matter, only directions.
  ExpectQuaternion(Rotation::RotateInto(Vector<3>(2, 0, 0), Vector<3>(0, 5, 0)), 0.0, 0.0,
                   kHalfSqrt2, kHalfSqrt2);

  // Opposite directions: half a turn about a perpendicular axis, chosen by
  // whether |x| exceeds |z| (the axis takes the negated component as it is).
  struct Case {
    Vector<3> from, to;
    double x, y, z, w;
  };
  const Case opposite[] = {
      {{1, 0, 0}, {-1, 0, 0}, -0.0, 1, 0, 0},
      {{0, 0, 1}, {0, 0, -1}, 0, -1, 0, 0},
      {{0, 3, 0}, {0, -1, 0}, 0, -0.0, 1, 0},  // |x| = |z|: the second axis
  };
  for (const Case& c : opposite) {
    ExpectQuaternion(Rotation::RotateInto(c.from, c.to), c.x, c.y, c.z, c.w);
  }

  // A zero-length argument gives the zero quaternion.
  ExpectQuaternion(Rotation::RotateInto(Vector<3>(), Vector<3>(1, 0, 0)), 0.0, 0.0, 0.0, 0.0);
}

TEST(RotationTest, RotateIntoThresholdIsStrict) {
  // from = (1, 0, 0) and to = (c, s, 0) with |to|² rounding to exactly 1, so
  // n = 1 and w = 1 + c exactly: w equal to the threshold 100 · 2^-52 is not
  // below it and takes the cross product; one 2^-52 less is opposite.
  const auto rotate_with_w = [](double w) {
    const double c = w - 1.0;
    const Vector<3> to(c, std::sqrt(1.0 - c * c), 0);
    EXPECT_EQ(cardboard::LengthSquared(to), 1.0);
    EXPECT_EQ(1.0 + cardboard::Dot(Vector<3>(1, 0, 0), to), w);
    return Rotation::RotateInto(Vector<3>(1, 0, 0), to).GetQuaternion();
  };
  const Vector<4> at = rotate_with_w(100 * 0x1p-52);
  EXPECT_TRUE(SameBits(at[1], -0.0));
  EXPECT_GT(at[2], 0.9);
  EXPECT_GT(at[3], 0.0);
  const Vector<4> below = rotate_with_w(99 * 0x1p-52);
  EXPECT_TRUE(SameBits(below[0], -0.0));
  EXPECT_TRUE(SameBits(below[1], 1.0));
  EXPECT_TRUE(SameBits(below[2], 0.0));
  EXPECT_TRUE(SameBits(below[3], 0.0));
}

TEST(RotationTest, ApplyToVectorTurnsXTowardsY) {
  const Rotation quarter_z = Rotation::RotateInto(Vector<3>(1, 0, 0), Vector<3>(0, 1, 0));
  const Vector<3> v = quarter_z.ApplyToVector(Vector<3>(1, 0, 0));
  EXPECT_NEAR(v[0], 0.0, kRounding);
  EXPECT_NEAR(v[1], 1.0, kRounding);
  EXPECT_NEAR(v[2], 0.0, kRounding);
  const Vector<3> u = quarter_z * Vector<3>(0, 0, 2);  // the axis stays put
  EXPECT_TRUE(SameBits(u[0], 0.0));
  EXPECT_TRUE(SameBits(u[1], 0.0));
  EXPECT_TRUE(SameBits(u[2], 2.0));
  const Vector<3> same = quarter_z * Vector<3>(1, 0, 0);
  EXPECT_TRUE(SameBits(same[0], v[0]));
  EXPECT_TRUE(SameBits(same[1], v[1]));
}

TEST(RotationTest, PitchAtThePoleIsExactlyHalfPi) {
  EXPECT_TRUE(SameBits(AboutAxis(1, 0, 0, kHalfPi).GetPitchAngle(), kHalfPi));
  EXPECT_TRUE(SameBits(AboutAxis(1, 0, 0, -kHalfPi).GetPitchAngle(), -kHalfPi));
  // These normalise to quaternions whose doubled sine is ±(1 + 2^-52): asin
  // would give NaN there.
  EXPECT_TRUE(SameBits(Rotation::FromQuaternion(Vector<4>(1, -5, 5, 1)).GetPitchAngle(), kHalfPi));
  EXPECT_TRUE(SameBits(Rotation::FromQuaternion(Vector<4>(-1, 5, 5, 1)).GetPitchAngle(), -kHalfPi));
}

TEST(RotationTest, YawPitchRollRoundTrip) {
  const double yaw = 0.3, pitch = -0.4, roll = 0.7;
  const Vector<4> q = Multiply(
      Multiply(AboutAxis(0, 1, 0, yaw).GetQuaternion(), AboutAxis(1, 0, 0, pitch).GetQuaternion()),
      AboutAxis(0, 0, 1, roll).GetQuaternion());
  const Rotation r = Rotation::FromQuaternion(q);
  EXPECT_NEAR(r.GetYawAngle(), yaw, kRounding);
  EXPECT_NEAR(r.GetPitchAngle(), pitch, kRounding);
  EXPECT_NEAR(r.GetRollAngle(), roll, kRounding);

  EXPECT_TRUE(SameBits(Rotation().GetYawAngle(), 0.0));
  EXPECT_TRUE(SameBits(Rotation().GetPitchAngle(), 0.0));
  EXPECT_TRUE(SameBits(Rotation().GetRollAngle(), 0.0));
}

}  // namespace
