// The simulated glasses' head motion: a smooth, scripted movement that is a
// pure function of the time stamp. The simulated runtime answers every head
// pose request with it, and the host computes the same function to check
// that the pose it reads back through the library is the pose the runtime
// gave for exactly that time stamp (a pose asked for a future display time
// is the motion at that time).
//
// Angles: yaw about +y, pitch about +x, roll about +z, applied in the order
// yaw, pitch, roll (q = qyaw * qpitch * qroll). Units: radians and metres.
#ifndef KAVRO_SIM_COMMON_SCRIPTED_MOTION_H
#define KAVRO_SIM_COMMON_SCRIPTED_MOTION_H

#include <cmath>
#include <cstdint>

namespace kavro::sim {

struct EulerAngles {
  double yaw;
  double pitch;
  double roll;
};

struct MotionPose {
  double qx, qy, qz, qw;  // orientation
  double px, py, pz;      // position
};

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegree = kPi / 180.0;

// Seconds of the time stamp; the motion has no epoch of its own, so any two
// parties that agree on the time stamp agree on the pose.
inline double MotionSeconds(int64_t timestamp_ns) {
  return static_cast<double>(timestamp_ns) * 1e-9;
}

// A slow look around: about ±25° of yaw, ±12° of pitch and ±6° of roll, with
// periods of a few seconds so that a short session shows whole swings.
inline EulerAngles ScriptedAngles(int64_t timestamp_ns) {
  const double t = MotionSeconds(timestamp_ns);
  return EulerAngles{25.0 * kDegree * std::sin(2.0 * kPi * 0.20 * t),
                     12.0 * kDegree * std::sin(2.0 * kPi * 0.31 * t + 0.7),
                     6.0 * kDegree * std::sin(2.0 * kPi * 0.17 * t + 1.9)};
}

inline MotionPose PoseFromAngles(const EulerAngles& a) {
  const double cy = std::cos(a.yaw / 2), sy = std::sin(a.yaw / 2);
  const double cp = std::cos(a.pitch / 2), sp = std::sin(a.pitch / 2);
  const double cr = std::cos(a.roll / 2), sr = std::sin(a.roll / 2);
  // qyaw = (0, sy, 0, cy), qpitch = (sp, 0, 0, cp), qroll = (0, 0, sr, cr)
  MotionPose p{};
  p.qw = cy * cp * cr + sy * sp * sr;
  p.qx = cy * sp * cr + sy * cp * sr;
  p.qy = sy * cp * cr - cy * sp * sr;
  p.qz = cy * cp * sr - sy * sp * cr;
  return p;
}

// The inverse of PoseFromAngles, for plotting poses read back as quaternions.
inline EulerAngles AnglesFromQuaternion(double x, double y, double z, double w) {
  // Rotation matrix entries of q for the yaw-pitch-roll order (Y, X, Z).
  const double m12 = 2.0 * (y * z - w * x);        // -sin(pitch)
  const double m02 = 2.0 * (x * z + w * y);        // sin(yaw) cos(pitch)
  const double m22 = 1.0 - 2.0 * (x * x + y * y);  // cos(yaw) cos(pitch)
  const double m10 = 2.0 * (x * y + w * z);        // cos(pitch) sin(roll)
  const double m11 = 1.0 - 2.0 * (x * x + z * z);  // cos(pitch) cos(roll)
  double s = -m12;
  s = s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s);
  return EulerAngles{std::atan2(m02, m22), std::asin(s), std::atan2(m10, m11)};
}

// The full scripted pose: the orientation above and a gentle sway of a few
// centimetres around the origin.
inline MotionPose ScriptedHeadPose(int64_t timestamp_ns) {
  MotionPose p = PoseFromAngles(ScriptedAngles(timestamp_ns));
  const double t = MotionSeconds(timestamp_ns);
  p.px = 0.05 * std::sin(2.0 * kPi * 0.13 * t);
  p.py = 0.02 * std::sin(2.0 * kPi * 0.23 * t + 0.4);
  p.pz = 0.03 * std::sin(2.0 * kPi * 0.11 * t + 1.1);
  return p;
}

// The phone, held in the hand: a slower, smaller movement of its own.
inline MotionPose ScriptedPhonePose(int64_t timestamp_ns) {
  const double t = MotionSeconds(timestamp_ns);
  MotionPose p = PoseFromAngles(
      EulerAngles{10.0 * kDegree * std::sin(2.0 * kPi * 0.07 * t),
                  -30.0 * kDegree + 5.0 * kDegree * std::sin(2.0 * kPi * 0.09 * t), 0.0});
  p.px = 0.10;
  p.py = -0.35 + 0.01 * std::sin(2.0 * kPi * 0.05 * t);
  p.pz = -0.25;
  return p;
}

}  // namespace kavro::sim

#endif  // KAVRO_SIM_COMMON_SCRIPTED_MOTION_H
