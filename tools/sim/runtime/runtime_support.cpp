// Clock, pose arithmetic and text copies shared by the runtime's areas.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/sim/runtime/sim_runtime.h"

namespace kavro::simrt {

namespace {
// Hamilton product a * b.
void Multiply(const MotionPose& a, const MotionPose& b, MotionPose* out) {
  // The components are written while a and b are still being read, so out must be a different
  // object from both. The position fields stay untouched.
  out->qw = a.qw * b.qw - a.qx * b.qx - a.qy * b.qy - a.qz * b.qz;
  out->qx = a.qw * b.qx + a.qx * b.qw + a.qy * b.qz - a.qz * b.qy;
  out->qy = a.qw * b.qy - a.qx * b.qz + a.qy * b.qw + a.qz * b.qx;
  out->qz = a.qw * b.qz + a.qx * b.qy - a.qy * b.qx + a.qz * b.qw;
}

// v rotated by the unit quaternion q.
void Rotate(const MotionPose& q, double vx, double vy, double vz, double* ox, double* oy,
            double* oz) {
  // t = 2 * cross(q.xyz, v); v' = v + w * t + cross(q.xyz, t)
  const double tx = 2.0 * (q.qy * vz - q.qz * vy);
  const double ty = 2.0 * (q.qz * vx - q.qx * vz);
  const double tz = 2.0 * (q.qx * vy - q.qy * vx);
  *ox = vx + q.qw * tx + (q.qy * tz - q.qz * ty);
  *oy = vy + q.qw * ty + (q.qz * tx - q.qx * tz);
  *oz = vz + q.qw * tz + (q.qx * ty - q.qy * tx);
}
}  // namespace

// Negating the vector part inverts the rotation only for a unit quaternion; nothing here
// normalises.
MotionPose Inverse(const MotionPose& pose) {
  MotionPose inv{};
  inv.qw = pose.qw;
  inv.qx = -pose.qx;
  inv.qy = -pose.qy;
  inv.qz = -pose.qz;
  // The quaternion of inv must be set first, as it turns the negated position. A 90 degree turn
  // about y at (1, 0, 0) gives the inverse position (0, 0, -1).
  Rotate(inv, -pose.px, -pose.py, -pose.pz, &inv.px, &inv.py, &inv.pz);
  return inv;
}

// The pose seen from a reference: reference_inverse applied to pose.
MotionPose Compose(const MotionPose& reference_inverse, const MotionPose& pose) {
  MotionPose out{};
  Multiply(reference_inverse, pose, &out);
  double x = 0, y = 0, z = 0;
  Rotate(reference_inverse, pose.px, pose.py, pose.pz, &x, &y, &z);
  // The offset is added after the rotation because it is already in the reference's axes. With no
  // rotation, a reference at x = 2 has inverse -2, so a pose at 5 reads 3.
  out.px = x + reference_inverse.px;
  out.py = y + reference_inverse.py;
  out.pz = z + reference_inverse.pz;
  return out;
}

void WritePose(const MotionPose& pose, RuntimePose* out) {
  out->orientation = Quaternion4f{static_cast<float>(pose.qx), static_cast<float>(pose.qy),
                                  static_cast<float>(pose.qz), static_cast<float>(pose.qw)};
  out->position = Position3f{static_cast<float>(pose.px), static_cast<float>(pose.py),
                             static_cast<float>(pose.pz)};
}

int32_t CopyText(const char* text, char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  // The check above keeps capacity - 1 from going negative and wrapping in the cast. With capacity
  // 4, "tracking" becomes "tra" and 3 is returned; text must not be null.
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

}  // namespace kavro::simrt
