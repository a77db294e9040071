// Conversion between the XR runtime's axes and Unity's.
using UnityEngine;

namespace KavroXR
{
    /// <summary>
    /// Converts poses between the XR runtime's axes and Unity's.
    /// <para>The runtime's frame is taken to be right-handed: x to the right,
    /// y up and z toward the viewer, who looks along -z. Unity's frame is
    /// left-handed: x to the right, y up and z forward. The two differ by the
    /// sign of z, so a position (x, y, z) of the runtime is (x, y, -z) in
    /// Unity, and a rotation (x, y, z, w) of the runtime is (-x, -y, z, w) in
    /// Unity: the same turn seen in the mirrored frame. A quarter turn about
    /// the runtime's y axis that takes x to -z (away from the viewer) thus
    /// takes Unity's x to +z (forward).</para>
    /// <para>Positions keep the runtime's unit (metres for a runtime that
    /// tracks in metres). The conversion is its own inverse and exact: it
    /// only changes signs.</para>
    /// </summary>
    public static class KavroAxes
    {
        /// <summary>The runtime's pose (position and orientation as the
        /// library's functions give them) in Unity's axes. This is the one
        /// conversion every pose of <see cref="KavroGlasses"/> goes
        /// through.</summary>
        public static Pose ToUnity(Position3f position, Quaternion4f orientation)
        {
            return new Pose(new Vector3(position.x, position.y, -position.z),
                            new Quaternion(-orientation.x, -orientation.y, orientation.z, orientation.w));
        }

        /// <summary>The runtime's pose record in Unity's axes; see
        /// <see cref="ToUnity(Position3f, Quaternion4f)"/>.</summary>
        public static Pose ToUnity(RuntimePose pose)
        {
            return ToUnity(pose.position, pose.orientation);
        }

        /// <summary>A pose in Unity's axes as the runtime's position and
        /// orientation: the inverse of <see cref="ToUnity(Position3f, Quaternion4f)"/>,
        /// for handing a Unity pose back to the runtime's functions.</summary>
        public static void ToRuntime(Pose pose, out Position3f position, out Quaternion4f orientation)
        {
            // Changing the signs of z again undoes the conversion.
            Pose mirrored = ToUnity(new Position3f(pose.position.x, pose.position.y, pose.position.z),
                                    new Quaternion4f(pose.rotation.x, pose.rotation.y, pose.rotation.z,
                                                     pose.rotation.w));
            position = new Position3f(mirrored.position.x, mirrored.position.y, mirrored.position.z);
            orientation = new Quaternion4f(mirrored.rotation.x, mirrored.rotation.y, mirrored.rotation.z,
                                           mirrored.rotation.w);
        }
    }
}
