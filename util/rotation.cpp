// cardboard::Rotation: a quaternion of doubles with axis-angle and matrix
// conversions, the rotation between two directions, vector rotation and
// yaw, pitch and roll.
#include <cmath>

#include "kavroxr/cardboard_math.h"

namespace cardboard {

namespace {

// Below n · 100 × 2^-52 the sum |from||to| + from·to is rounding noise: the
// directions are opposite and their cross product says nothing about the axis.
constexpr double kOppositeThreshold = 2.220446049250313e-14;
static_assert(kOppositeThreshold == 100.0 * 0x1p-52, "100 × 2^-52");

constexpr double kHalfPi = 1.5707963267948966;
static_assert(kHalfPi == 0x1.921fb54442d18p+0, "pi / 2 rounded to double");

}  // namespace

Rotation::Rotation() : quaternion_(0.0, 0.0, 0.0, 1.0) {}

Rotation Rotation::Identity() { return Rotation(); }

Rotation Rotation::FromQuaternion(const Vector<4>& q) {
  Rotation r;
  r.SetQuaternion(q);
  return r;
}

void Rotation::SetQuaternion(const Vector<4>& q) { quaternion_ = Normalized(q); }

const Vector<4>& Rotation::GetQuaternion() const { return quaternion_; }

void Rotation::SetAxisAndAngle(const Vector<3>& axis, double angle) {
  Vector<3> unit_axis = axis;
  if (!Normalize(&unit_axis)) {
    *this = Identity();
    return;
  }
  const double half = angle / 2.0;
  const Vector<3> v = unit_axis * std::sin(half);
  SetQuaternion(Vector<4>(v[0], v[1], v[2], std::cos(half)));
}

void Rotation::GetAxisAndAngle(Vector<3>* axis, double* angle) const {
  Vector<3> unit_axis(quaternion_[0], quaternion_[1], quaternion_[2]);
  if (Normalize(&unit_axis)) {
    // w is not clamped: a unit quaternion keeps it within [-1, 1].
    const double half = std::acos(quaternion_[3]);
    if (angle != nullptr) *angle = half + half;
    if (axis != nullptr) *axis = unit_axis;
  } else {
    if (angle != nullptr) *angle = 0.0;
    if (axis != nullptr) *axis = Vector<3>(1.0, 0.0, 0.0);
  }
}

Matrix3x3 RotationMatrixNH(const Rotation& r) {
  const Vector<4>& q = r.GetQuaternion();
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double xx = x * x, yy = y * y, zz = z * z, ww = w * w;
  const double xy = x * y, xz = x * z, yz = y * z;
  const double xw = x * w, yw = y * w, zw = z * w;
  return Matrix3x3(((xx - yy) - zz) + ww, 2.0 * xy - 2.0 * zw, 2.0 * xz + 2.0 * yw,
                   2.0 * xy + 2.0 * zw, ((-xx + yy) - zz) + ww, 2.0 * yz - 2.0 * xw,
                   2.0 * xz - 2.0 * yw, 2.0 * yz + 2.0 * xw, ((-xx - yy) + zz) + ww);
}

Rotation Rotation::FromRotationMatrix(const Matrix3x3& m) {
  const double t0 = ((m(0, 0) + 1.0) + m(1, 1)) + m(2, 2);
  const double t1 = ((m(0, 0) + 1.0) - m(1, 1)) - m(2, 2);
  const double t2 = ((1.0 - m(0, 0)) + m(1, 1)) - m(2, 2);
  const double t3 = ((1.0 - m(0, 0)) - m(1, 1)) + m(2, 2);
  // b when a < b, else a; not std::max, whose NaN handling is not this one.
  const auto larger = [](double a, double b) { return a < b ? b : a; };
  const double d = larger(t0, larger(t1, larger(t2, t3)));

  double x, y, z, w;
  if (d == t0) {
    const double s = std::sqrt(4.0 * t0);
    x = (m(2, 1) - m(1, 2)) / s;
    y = (m(0, 2) - m(2, 0)) / s;
    z = (m(1, 0) - m(0, 1)) / s;
    w = s / 4.0;
  } else if (d == t1) {
    const double s = std::sqrt(4.0 * t1);
    x = s / 4.0;
    y = (m(0, 1) + m(1, 0)) / s;
    z = (m(0, 2) + m(2, 0)) / s;
    w = (m(2, 1) - m(1, 2)) / s;
  } else if (d == t2) {
    const double s = std::sqrt(4.0 * t2);
    x = (m(0, 1) + m(1, 0)) / s;
    y = s / 4.0;
    z = (m(1, 2) + m(2, 1)) / s;
    w = (m(0, 2) - m(2, 0)) / s;
  } else {
    const double s = std::sqrt(4.0 * t3);
    x = (m(0, 2) + m(2, 0)) / s;
    y = (m(1, 2) + m(2, 1)) / s;
    z = s / 4.0;
    w = (m(1, 0) - m(0, 1)) / s;
  }
  return FromQuaternion(Vector<4>(x, y, z, w));
}

Rotation Rotation::RotateInto(const Vector<3>& from, const Vector<3>& to) {
  const double n = std::sqrt(LengthSquared(from) * LengthSquared(to));
  double w = n + Dot(from, to);
  Vector<3> axis;
  if (w < n * kOppositeThreshold) {
    w = 0.0;
    // Any axis perpendicular to `from`; take the larger of x and z into it so
    // the axis is not zero for a non-zero `from`.
    if (std::fabs(from[0]) > std::fabs(from[2])) {
      axis = Vector<3>(-from[1], from[0], 0.0);
    } else {
      axis = Vector<3>(0.0, -from[2], from[1]);
    }
  } else {
    axis = Cross(from, to);
  }
  return FromQuaternion(Vector<4>(axis[0], axis[1], axis[2], w));
}

Vector<3> Rotation::ApplyToVector(const Vector<3>& v) const {
  const Vector<3> u(quaternion_[0], quaternion_[1], quaternion_[2]);
  const double w = quaternion_[3];
  const Vector<3> t = 2.0 * Cross(u, v);
  return (v + w * t) + Cross(u, t);
}

Vector<3> Rotation::operator*(const Vector<3>& v) const { return ApplyToVector(v); }

double Rotation::GetYawAngle() const {
  const double x = quaternion_[0], y = quaternion_[1], z = quaternion_[2], w = quaternion_[3];
  return std::atan2(2.0 * ((w * y) + (z * x)), 1.0 - 2.0 * ((x * x) + (y * y)));
}

double Rotation::GetPitchAngle() const {
  const double x = quaternion_[0], y = quaternion_[1], z = quaternion_[2], w = quaternion_[3];
  const double half = w * x - y * z;
  const double s = half + half;
  // Rounding can push the sine just past ±1, where asin would give NaN.
  if (std::fabs(s) >= 1.0) return std::copysign(kHalfPi, s);
  return std::asin(s);
}

double Rotation::GetRollAngle() const {
  const double x = quaternion_[0], y = quaternion_[1], z = quaternion_[2], w = quaternion_[3];
  return std::atan2(2.0 * ((w * z) + (x * y)), 1.0 - 2.0 * ((z * z) + (x * x)));
}

}  // namespace cardboard
