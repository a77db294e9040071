// cardboard::Matrix4x4: single-precision identity, translation and off-axis
// perspective matrices, stored column after column.
#include <cmath>
#include <cstring>

#include "kavroxr/cardboard_math.h"

namespace cardboard {

Matrix4x4 Matrix4x4::Identity() {
  Matrix4x4 result;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) result.m[i][j] = (i == j) ? 1.0f : 0.0f;
  return result;
}

Matrix4x4 Matrix4x4::Zeros() {
  Matrix4x4 result;
  for (auto& column : result.m)
    for (float& e : column) e = 0.0f;
  return result;
}

// m[3] is the fourth column, so the offsets land at flat positions 12 to 14.
Matrix4x4 Matrix4x4::Translation(float x, float y, float z) {
  Matrix4x4 result = Identity();
  result.m[3][0] = x;
  result.m[3][1] = y;
  result.m[3][2] = z;
  return result;
}

// The angles are half-angles in radians, ordered left, right, bottom, top, positive outward from
// the view axis. Opposite sides must not coincide and z_near must differ from z_far, or a divisor
// below is zero.
Matrix4x4 Matrix4x4::Perspective(const std::array<float, 4>& fov, float z_near, float z_far) {
  // std::tan on a float is the single-precision tangent.
  const float left = (-std::tan(fov[0])) * z_near;
  const float right = std::tan(fov[1]) * z_near;
  const float bottom = (-std::tan(fov[2])) * z_near;
  const float top = std::tan(fov[3]) * z_near;

  Matrix4x4 result = Zeros();
  result.m[0][0] = (2.0f * z_near) / (right - left);
  result.m[1][1] = (2.0f * z_near) / (top - bottom);
  // Both offsets vanish for a symmetric view: with all angles π/4 and z_near 1, left is -1 and
  // right is 1.
  result.m[2][0] = (right + left) / (right - left);
  result.m[2][1] = (top + bottom) / (top - bottom);
  result.m[2][2] = (z_near + z_far) / (z_near - z_far);
  // Makes w equal to -z, so after division z = -z_near maps to -1 and z = -z_far to 1.
  result.m[2][3] = -1.0f;
  result.m[3][2] = ((2.0f * z_near) * z_far) / (z_near - z_far);
  return result;
}

void Matrix4x4::ToArray(float* array) const {
  if (array == nullptr) return;
  std::memcpy(array, m, sizeof(m));
}

}  // namespace cardboard
