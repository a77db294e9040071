// The cbdt single-precision helpers: a column-major 4x4 matrix with its
// products, quaternion to matrix, translation matrices, array conversion and
// the angle between two vectors.
#include <cmath>
#include <cstring>

#include "kavroxr/cardboard_math.h"

namespace cbdt {

namespace {

// Element (row, column) of the column-major storage.
constexpr int At(int row, int column) { return 4 * column + row; }

// The diagonal falls at indices 0, 5, 10 and 15, since At(i, i) is 5 * i.
Matrix4x4 IdentityMatrix() {
  Matrix4x4 result{};
  for (int i = 0; i < 4; ++i) result.m[At(i, i)] = 1.0f;
  return result;
}

}  // namespace

// Multiplies for column vectors: in a * b, b acts on a vector first and a second. The sums go into
// a separate result, so a matrix can be multiplied by itself.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& other) {
  Matrix4x4 result{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum = sum + m[At(r, k)] * other.m[At(k, c)];
      result.m[At(r, c)] = sum;
    }
  }
  return result;
}

std::array<float, 4> Matrix4x4::operator*(const std::array<float, 4>& v) {
  std::array<float, 4> result{};
  for (int r = 0; r < 4; ++r) {
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) sum = sum + m[At(r, k)] * v[k];
    result[r] = sum;
  }
  return result;
}

std::array<float, 16> Matrix4x4::ToGlArray() {
  std::array<float, 16> result;
  std::memcpy(result.data(), m, sizeof(m));
  return result;
}

// Assumes a unit quaternion and does not normalize it; another length gives a matrix that is not a
// pure rotation.
Matrix4x4 Quatf::ToMatrix() {
  const float xx = (2.0f * x) * x;
  const float yy = (2.0f * y) * y;
  const float zz = (2.0f * z) * z;
  const float xy = (2.0f * x) * y;
  const float xz = (2.0f * x) * z;
  const float yz = (2.0f * y) * z;
  const float xw = (2.0f * x) * w;
  const float yw = (2.0f * y) * w;
  const float zw = (2.0f * z) * w;
  // Each line below is one column, not a row. For a quarter turn about z (z = w = √½), zz and zw
  // are 1, so the first column is (0, 1, 0, 0): x turns into y.
  return Matrix4x4{{
      (1.0f - yy) - zz, xy + zw, xz - yw, 0.0f,  //
      xy - zw, (1.0f - xx) - zz, yz + xw, 0.0f,  //
      xz + yw, yz - xw, (1.0f - xx) - yy, 0.0f,  //
      0.0f, 0.0f, 0.0f, 1.0f,                    //
  }};
}

// The array must hold 16 floats in column-major order. Null gives the all-zero matrix, not the
// identity.
Matrix4x4 GetMatrixFromGlArray(float* array) {
  Matrix4x4 result{};
  if (array != nullptr) std::memcpy(result.m, array, sizeof(result.m));
  return result;
}

Matrix4x4 GetTranslationMatrix(const std::array<float, 3>& t) {
  Matrix4x4 result = IdentityMatrix();
  // Indices 12 to 14 are rows 0 to 2 of the last column, as At(0, 3) is 12.
  result.m[12] = t[0];
  result.m[13] = t[1];
  result.m[14] = t[2];
  result.m[15] = 1.0f;
  return result;
}

// Gives radians from 0 to π and ignores the fourth components. A zero-length vector gives 0 / 0,
// which the clamp turns into 1, so the angle is 0.
float AngleBetweenVectors(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  float dot = 0.0f;
  for (int i = 0; i < 3; ++i) dot = dot + a[i] * b[i];
  float a_squared = a[0] * a[0];
  a_squared = a_squared + a[1] * a[1];
  a_squared = a_squared + a[2] * a[2];
  float b_squared = b[0] * b[0];
  b_squared = b_squared + b[1] * b[1];
  b_squared = b_squared + b[2] * b[2];
  const float la = std::sqrt(a_squared);
  const float lb = std::sqrt(b_squared);
  float c = dot / (la * lb);
  // Written so that a NaN quotient (a zero-length vector) clamps to 1.
  c = (c < 1.0f) ? c : 1.0f;
  // Rounding can also carry the quotient just below -1, where acos would return NaN.
  c = (-1.0f < c) ? c : -1.0f;
  return std::acos(c);
}

}  // namespace cbdt
