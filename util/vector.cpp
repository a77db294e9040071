// cardboard::Vector<3> and Vector<4>, their free functions and the degree
// wrapping helpers. Every sum is written out term by term, left to right, so
// the compiler keeps the documented order (the build forbids contraction).
#include <cmath>
#include <cstdint>
#include <limits>

#include "kavroxr/cardboard_math.h"

namespace cardboard {

// ---------------------------------------------------------------------------
// Vector<3>

Vector<3>::Vector() : elements_{0.0, 0.0, 0.0} {}

Vector<3>::Vector(double x, double y, double z) : elements_{x, y, z} {}

Vector<3> Vector<3>::Zero() { return Vector<3>(); }

Vector<3> Vector<3>::Scale(const Vector<3>& v, double s) {
  return Vector<3>(v.elements_[0] * s, v.elements_[1] * s, v.elements_[2] * s);
}

Vector<3> Vector<3>::Sum(const Vector<3>& a, const Vector<3>& b) {
  return Vector<3>(a.elements_[0] + b.elements_[0], a.elements_[1] + b.elements_[1],
                   a.elements_[2] + b.elements_[2]);
}

double Vector<3>::operator[](int i) const { return elements_[i]; }

double& Vector<3>::operator[](int i) { return elements_[i]; }

void Vector<3>::Divide(double s) {
  for (double& e : elements_) e = e / s;
}

void Vector<3>::operator/=(double s) { Divide(s); }

// ---------------------------------------------------------------------------
// Vector<4>

Vector<4>::Vector() : elements_{0.0, 0.0, 0.0, 0.0} {}

Vector<4>::Vector(double x, double y, double z, double w) : elements_{x, y, z, w} {}

Vector<4>::Vector(const Vector<3>& xyz, double w) : elements_{xyz[0], xyz[1], xyz[2], w} {}

Vector<4> Vector<4>::Zero() { return Vector<4>(); }

void Vector<4>::Set(double x, double y, double z, double w) {
  elements_[0] = x;
  elements_[1] = y;
  elements_[2] = z;
  elements_[3] = w;
}

double Vector<4>::operator[](int i) const { return elements_[i]; }

void Vector<4>::Divide(double s) {
  for (double& e : elements_) e = e / s;
}

void Vector<4>::operator/=(double s) { Divide(s); }

// ---------------------------------------------------------------------------
// Free functions

double Dot(const Vector<3>& a, const Vector<3>& b) {
  double sum = a[0] * b[0];
  sum = sum + a[1] * b[1];
  sum = sum + a[2] * b[2];
  return sum;
}

double Dot(const Vector<4>& a, const Vector<4>& b) {
  double sum = a[0] * b[0];
  sum = sum + a[1] * b[1];
  sum = sum + a[2] * b[2];
  sum = sum + a[3] * b[3];
  return sum;
}

template <int N>
double LengthSquared(const Vector<N>& v) {
  return Dot(v, v);
}

template <int N>
double Length(const Vector<N>& v) {
  return std::sqrt(LengthSquared(v));
}

template <int N>
bool Normalize(Vector<N>* v) {
  if (v == nullptr) return false;
  const double length = Length(*v);
  // Exactly zero only: a tiny length still divides.
  if (length == 0.0) return false;
  v->Divide(length);
  return true;
}

template <int N>
Vector<N> Normalized(const Vector<N>& v) {
  Vector<N> copy = v;
  if (Normalize(&copy)) return copy;
  return Vector<N>::Zero();
}

template double LengthSquared<3>(const Vector<3>&);
template double LengthSquared<4>(const Vector<4>&);
template double Length<3>(const Vector<3>&);
template double Length<4>(const Vector<4>&);
template bool Normalize<3>(Vector<3>*);
template bool Normalize<4>(Vector<4>*);
template Vector<4> Normalized<4>(const Vector<4>&);

Vector<3> Cross(const Vector<3>& a, const Vector<3>& b) {
  return Vector<3>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

Vector<3> operator*(const Vector<3>& v, double s) { return Vector<3>::Scale(v, s); }

Vector<3> operator*(double s, const Vector<3>& v) { return Vector<3>::Scale(v, s); }

Vector<3> operator+(const Vector<3>& a, const Vector<3>& b) { return Vector<3>::Sum(a, b); }

// ---------------------------------------------------------------------------
// Degree wrapping

namespace {

// The largest number of turns whose multiple of 360 still fits an int32:
// 5965232 × 360 = 2147483520, while 5965233 × 360 exceeds INT32_MAX (and its
// negation is below INT32_MIN). Every float below 5965233 in magnitude
// truncates to at most 5965232 turns; 5965233 itself is exactly a float.
constexpr float kTurnLimit = 5965233.0f;
static_assert(static_cast<int64_t>(kTurnLimit - 1.0f) * 360 <= std::numeric_limits<int32_t>::max(),
              "the largest accepted turn count fits");
static_assert(static_cast<int64_t>(kTurnLimit) * 360 > std::numeric_limits<int32_t>::max(),
              "the first rejected turn count overflows");
static_assert(-static_cast<int64_t>(kTurnLimit) * 360 < std::numeric_limits<int32_t>::min(),
              "the first rejected negative turn count overflows");

}  // namespace

float To360(float degrees) {
  const float shifted = degrees + 2880.0f;  // eight full turns
  const float turns = shifted / 360.0f;
  // Beyond the limit (and for NaN) the int32 truncation and the int32 product
  // would be undefined. At that size a float has no fractional degrees left,
  // so the exact remainder is the honest answer; it keeps the sign of
  // `shifted`, as truncation toward zero does, and is NaN for NaN and
  // infinities.
  if (!(std::fabs(turns) < kTurnLimit)) return std::fmod(shifted, 360.0f);
  const int32_t n = static_cast<int32_t>(turns);
  const int32_t whole = n * 360;
  return shifted - static_cast<float>(whole);
}

double To180(float degrees) {
  const float wrapped = To360(degrees);
  if (wrapped > 180.0f) return static_cast<double>(wrapped - 360.0f);
  return static_cast<double>(wrapped);
}

}  // namespace cardboard
