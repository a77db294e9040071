// C# declarations of libGfxPluginKavroXRLoader.so for Unity scripts.
//
// Drop this file into the Unity project (for example Assets/Plugins/KavroXR/)
// next to the arm64-v8a build of the library. Every function the scripts use
// is declared here under its exported name, with types that match the C
// declarations byte for byte:
//
//  - Records (Position3f, Quaternion4f, RuntimePose, VsyncData) are blittable
//    structs with the library's layout, passed by reference without copies.
//  - Booleans cross as one byte (C bool), never as the 4-byte default.
//  - Texts the library returns are pointers into buffers the library owns:
//    they come back as IntPtr, so no marshaller ever frees them, and
//    ReadText copies one into a string. A getter overwrites its buffer on
//    the next call, and answers null while the app's timewarp surface does
//    not exist; read the text right away.
//  - Texts handed to the library are sent as zero-terminated UTF-8, valid
//    for the duration of the call.
//  - Callbacks: the library is only ever given the permanent entry points of
//    this class, which forward to the delegate registered here. A registered
//    delegate is held until it is cleared or replaced, so the garbage
//    collector cannot take it while the library may call it, and any delegate
//    works under IL2CPP (lambdas and instance methods included). Callbacks
//    run on the XR runtime's threads, not on Unity's main thread; an
//    exception thrown by one is caught and reported through CallbackFailed.
//
// Written for C# 7.2 and the .NET 4.x profile: no unsafe code.
using System;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

namespace KavroXR
{
    /// <summary>Three floats x, y, z, exactly as the runtime gives them.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct Position3f
    {
        /// <summary>x, in the runtime's frame and unit.</summary>
        public float x;
        /// <summary>y, in the runtime's frame and unit.</summary>
        public float y;
        /// <summary>z, in the runtime's frame and unit.</summary>
        public float z;

        /// <summary>A position of the three values.</summary>
        public Position3f(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }
    }

    /// <summary>Four floats x, y, z, w; the identity is (0, 0, 0, 1).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion4f
    {
        /// <summary>The x part of the rotation's axis part, in the runtime's frame.</summary>
        public float x;
        /// <summary>The y part of the rotation's axis part, in the runtime's frame.</summary>
        public float y;
        /// <summary>The z part of the rotation's axis part, in the runtime's frame.</summary>
        public float z;
        /// <summary>The scalar part; 1 for the identity.</summary>
        public float w;

        /// <summary>A rotation of the four values, x, y, z, w.</summary>
        public Quaternion4f(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        /// <summary>The identity rotation, (0, 0, 0, 1).</summary>
        public static readonly Quaternion4f Identity = new Quaternion4f(0f, 0f, 0f, 1f);
    }

    /// <summary>The runtime's 28-byte pose record: orientation at bytes 0-15,
    /// position at bytes 16-27.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct RuntimePose
    {
        /// <summary>The orientation, bytes 0-15.</summary>
        public Quaternion4f orientation;
        /// <summary>The position, bytes 16-27.</summary>
        public Position3f position;
    }

    /// <summary>The 24-byte vsync record returned by getVsyncData. The
    /// reserved word is an integer on purpose: with three doubles the record
    /// would be returned in floating-point registers on arm64, where the
    /// library returns it through memory.</summary>
    [StructLayout(LayoutKind.Explicit, Size = 24)]
    public struct VsyncData
    {
        /// <summary>Never written by the library; zero.</summary>
        [FieldOffset(0)] public ulong reserved;
        /// <summary>Estimated vsync period in nanoseconds; 0 until the first update.</summary>
        [FieldOffset(8)] public double vsyncPeriodNs;
        /// <summary>Time stamp of the latest vsync in nanoseconds; 0 until the first update.</summary>
        [FieldOffset(16)] public double vsyncTimestampNs;
    }

    /// <summary>The two int32 that getPreviewDimen writes: width, then height.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct PreviewDimen
    {
        /// <summary>Width of the preview in pixels.</summary>
        public int width;
        /// <summary>Height of the preview in pixels.</summary>
        public int height;
    }

    /// <summary>The form in which camera frames reach the frame callback.
    /// Argb and Nv21 use the first frame after a registration to prepare and
    /// do not deliver it.</summary>
    public enum CameraDataType : byte
    {
        /// <summary>Converted to ARGB (4 bytes a pixel) in the library's buffer.</summary>
        Argb = 1,
        /// <summary>NV21 in the library's buffer, or the runtime's own frame
        /// when frames have exactly the NV21 size.</summary>
        Nv21 = 2,
        /// <summary>The runtime's own frame, every frame.</summary>
        Direct = 3,
    }

    /// <summary>The glasses' USB connection: true when connected (the runtime reported exactly
    /// 1).</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void UsbStatusCallback([MarshalAs(UnmanagedType.I1)] bool connected);

    /// <summary>The new display brightness, as the runtime gives it.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void GlassBrightCallback(int brightness);

    /// <summary>The runtime's four 64-bit sensor words, unread and in its order.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void SensorCallback(IntPtr a, IntPtr b, IntPtr c, IntPtr d);

    /// <summary>The runtime's three 64-bit rotation words, unread and in its order.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void RotationCallback(IntPtr a, IntPtr b, IntPtr c);

    /// <summary>One camera frame: its bytes (valid only while the callback
    /// runs; copy what you keep), their size, width, height and the runtime's
    /// 64-bit value of the frame.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void CameraDataCallback(IntPtr data, uint size, int width, int height, long value);

    /// <summary>The library's exports for Unity scripts, under their exported names and with the
    /// library's own answers (see the file's header).</summary>
    public static class KavroXRLoader
    {
        /// <summary>The name Unity resolves to libGfxPluginKavroXRLoader.so.</summary>
        public const string Library = "GfxPluginKavroXRLoader";

        // ------------------------------------------------------------------
        // Initialisation

        /// <summary>Initialises the library and loads the XR runtime. Call it
        /// once from the main thread with the application's Context (the raw
        /// object of an AndroidJavaObject); a null context does nothing.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void QVSUnity_initializeAndroid(IntPtr context);

        // ------------------------------------------------------------------
        // Head tracking. Poses are exactly the runtime's; when the runtime
        // does not offer one, the identity pose.

        /// <summary>Stores the tracking type, which getHeadTrackingType reads back and
        /// processHeadPose applies (1 orientation only, 2 position only, 3 neither), and hands it
        /// to the runtime.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void setHeadTrackingType(int type);

        /// <summary>The tracking type last set; 0 before any.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getHeadTrackingType();

        /// <summary>Hands a coordinate-system value to the runtime, whose meaning it has; not
        /// stored.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void setSlamCoordinateSystem(int value);

        /// <summary>Opens the runtime's head tracker; does nothing while it is open.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void openHeadTracker();

        /// <summary>Leaves the tracker open while the app is paused with the screen off.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void closeHeadTracker();

        /// <summary>Recentres the head pose (the runtime's recentre with argument 1).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void recenterHeadPose();

        /// <summary>Recentres the head pose's angles (the runtime's recentre with argument
        /// 0).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void recenterHeadPoseYPR();

        /// <summary>The runtime's tracking state; 1 when it does not offer one.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getSlamState();

        /// <summary>The runtime's debug text (library-owned; see ReadText), or
        /// the constant "Slam Not Initialized".</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr getDebugInfo();

        /// <summary>The head pose for a time stamp (nanoseconds on the boot-time clock), in the
        /// runtime's axes; the identity when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getHeadPose(long timestamp, out Position3f position, out Quaternion4f orientation);

        /// <summary>With flag 1 the pose becomes the render pose that
        /// getHeadPoseRHS reads.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getHeadPoseWithFlag(int flag, long timestamp, out Position3f position,
                                                      out Quaternion4f orientation);

        /// <summary>A head pose from the runtime's history, for a time stamp in nanoseconds; the
        /// identity when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getHistoryHeadPoseRHS(long timestamp, out Position3f position,
                                                        out Quaternion4f orientation);

        /// <summary>A derived head pose from the runtime's history, for a time stamp in
        /// nanoseconds; the identity when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getHistoryHeadPosePysRHS(long timestamp, out Position3f position,
                                                           out Quaternion4f orientation);

        /// <summary>The runtime's origin pose for a time stamp in nanoseconds; the identity when
        /// the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getHeadPoseOriginRHS(long timestamp, out Position3f position,
                                                       out Quaternion4f orientation);

        /// <summary>The runtime's offset pose; the identity when the runtime does not offer
        /// it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getHeadPoseOffsetRHS(out Position3f position, out Quaternion4f orientation);

        /// <summary>The render pose and its time stamp, without reaching the runtime.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long getHeadPoseRHS(out Position3f position, out Quaternion4f orientation);

        /// <summary>The derived render pose (the runtime's derived pose at the render pose's time
        /// stamp) and that time stamp, without reaching the runtime; 0 and all zeros before the
        /// first render pose.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long getHeadPosePysRHS(out Position3f position, out Quaternion4f orientation);

        /// <summary>Rewrites the record by the tracking type (and blanks the
        /// first ten calls made while the type is not 3, except on the
        /// Terrabox host).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void processHeadPose(ref RuntimePose pose);

        // ------------------------------------------------------------------
        // Phone tracking

        /// <summary>Opens the runtime's phone tracker; every call reaches the runtime.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void openPhoneTracker();

        /// <summary>Closes the runtime's phone tracker; every call reaches the runtime.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void closePhoneTracker();

        /// <summary>The phone pose for a time stamp in nanoseconds; the identity when the runtime
        /// does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getPhonePoseOld(long timestamp, out Position3f position, out Quaternion4f orientation);

        /// <summary>The runtime writes the current pose into the record. What
        /// it leaves untouched keeps its value (without a runtime only the
        /// orientation is set, to the identity), hence ref.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getPhonePose(ref RuntimePose pose);

        /// <summary>Recentres the phone pose (the runtime's recentre with argument 1).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void recenterPhonePose();

        /// <summary>Recentres the phone pose's angles (the runtime's recentre with argument
        /// 0).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void recenterPhonePoseYPR();

        /// <summary>Nanoseconds on the boot-time clock, which keeps counting
        /// while the device sleeps: the clock with which the library stamps
        /// its own pose requests (cbdt::GetBootTimeNano, exported under its
        /// C++ name).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl,
                   EntryPoint = "_ZN4cbdt15GetBootTimeNanoEv")]
        public static extern long GetBootTimeNano();

        // ------------------------------------------------------------------
        // Vsync timing

        /// <summary>The latest vsync and the period estimate; all zero while
        /// the runtime does not offer vsync.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern VsyncData getVsyncData();

        // ------------------------------------------------------------------
        // Gesture tracking. The buffer getters take the buffer first; its size
        // and element type are agreed with the runtime, and the library
        // neither checks nor sizes it, so pass room for everything the runtime
        // writes. Each has an IntPtr form and a float[] form (the array is
        // pinned for the call, no copy).

        /// <summary>Opens the runtime's hand tracker; does nothing while it is open.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void openGestureTracker();

        /// <summary>Leaves the tracker open while the app is paused with the screen off.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void closeGestureTracker();

        /// <summary>The number of hands tracked, after the runtime prepared its hand data; 0 when
        /// the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getTrackingHandNum();

        /// <summary>The side (left or right) of the tracked hand with this index, in the runtime's
        /// codes; 0 when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getTrackingHandLrHand(int hand);

        /// <summary>The orientation of the tracked hand with this index, in the runtime's codes; 0
        /// when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getTrackingHandOrientation(int hand);

        /// <summary>The gesture of the tracked hand with this index, in the runtime's codes; 0 when
        /// the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getTrackingGestureType(int hand);

        /// <summary>The combined gesture of the tracked hand with this index, in the runtime's
        /// codes; 0 when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getTrackingHandCombineGestureType(int hand);

        /// <summary>The pinch state of the tracked hand with this index, in the runtime's codes; 0
        /// when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getTrackingHandPinchState(int hand);

        /// <summary>The pinch distance of the tracked hand with this index, in the runtime's unit;
        /// 0 when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float getTrackingHandPinchDistance(int hand);

        /// <summary>The number of vertices the runtime gives per hand; 0 when it does not offer
        /// it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getTrackingHandVertsNum();

        /// <summary>The number of skeleton points the runtime gives per hand; 0 when it does not
        /// offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getTrackingHandSkeletonNum();

        /// <summary>Has the runtime write the vertices, in normalised device coordinates, of the
        /// tracked hand with this index into the buffer (floats, as many as the runtime writes);
        /// untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandVertsNDC(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandVertsNDC([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the vertices, in camera coordinates, of the tracked hand
        /// with this index into the buffer (floats, as many as the runtime writes); untouched when
        /// the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandVertsCAM(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandVertsCAM([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the skeleton points, in normalised device coordinates, of
        /// the tracked hand with this index into the buffer (floats, as many as the runtime
        /// writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonNDC(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonNDC([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the skeleton points, in camera coordinates, of the
        /// tracked hand with this index into the buffer (floats, as many as the runtime writes);
        /// untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonCAM(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonCAM([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the root rotation of the tracked hand with this index
        /// into the buffer (floats, as many as the runtime writes); untouched when the runtime does
        /// not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotation(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotation([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the root rotation as angles of the tracked hand with this
        /// index into the buffer (floats, as many as the runtime writes); untouched when the
        /// runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotationEuler(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotationEuler([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the root rotation's axes, in camera coordinates, of the
        /// tracked hand with this index into the buffer (floats, as many as the runtime writes);
        /// untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotationAxisCAM(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotationAxisCAM([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the stable anchor point of the tracked hand with this
        /// index into the buffer (floats, as many as the runtime writes); untouched when the
        /// runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandStableAnchorPoint(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandStableAnchorPoint([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the rotations of all skeleton points (for the runtime's
        /// second value) of the tracked hand with this index into the buffer (floats, as many as
        /// the runtime writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonRotationAll(IntPtr buffer, int hand, int second);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonRotationAll([In, Out] float[] buffer, int hand, int second);

        /// <summary>Has the runtime write the vertices, in camera coordinates,, in the runtime's
        /// GL-axis variant of the tracked hand with this index into the buffer (floats, as many as
        /// the runtime writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandVertsCAM_GLAxis(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandVertsCAM_GLAxis([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the skeleton points, in camera coordinates,, in the
        /// runtime's GL-axis variant of the tracked hand with this index into the buffer (floats,
        /// as many as the runtime writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonCAM_GLAxis(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonCAM_GLAxis([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the root rotation, in the runtime's GL-axis variant of
        /// the tracked hand with this index into the buffer (floats, as many as the runtime
        /// writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotation_GLAxis(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotation_GLAxis([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the root rotation as angles, in the runtime's GL-axis
        /// variant of the tracked hand with this index into the buffer (floats, as many as the
        /// runtime writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotationEuler_GLAxis(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotationEuler_GLAxis([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the root rotation's axes, in camera coordinates,, in the
        /// runtime's GL-axis variant of the tracked hand with this index into the buffer (floats,
        /// as many as the runtime writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotationAxisCAM_GLAxis(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandRootRotationAxisCAM_GLAxis([In, Out] float[] buffer, int hand);

        /// <summary>Has the runtime write the rotations of all skeleton points (for the runtime's
        /// second value), in the runtime's GL-axis variant of the tracked hand with this index into
        /// the buffer (floats, as many as the runtime writes); untouched when the runtime does not
        /// offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonRotationAll_GLAxis(IntPtr buffer, int hand, int second);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandSkeletonRotationAll_GLAxis([In, Out] float[] buffer, int hand,
                                                                            int second);

        /// <summary>Hands the runtime whether to use its DSP (the value's meaning is the
        /// runtime's).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void setUseDsp(int value);

        /// <summary>Hands the runtime whether to use fish-eye distortion (the value's meaning is
        /// the runtime's).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void setUseFishEyeDistort(int value);

        /// <summary>Hands the runtime the most hands to track.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void setMaxHandNum(int value);

        /// <summary>The level goes to the runtime as text, valid for the
        /// duration of the call.</summary>
        public static void setGestureLogLevel(string level)
        {
            Native.setGestureLogLevel(Utf8(level));
        }

        /// <summary>Hands the runtime two skeleton-adjustor values, in order (their meaning is the
        /// runtime's).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void setUseSkeletonAdjustor(int first, int second);

        /// <summary>Hands the runtime two pinch sensitivities, in order (their meaning is the
        /// runtime's).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void setPinchSensitivity(float first, float second);

        /// <summary>The time stamp of the runtime's current hand-tracking frame, in nanoseconds; 0
        /// when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long getCurrentFrameTimeStamp();

        /// <summary>Kept for older callers: never reaches the runtime and
        /// leaves the buffer untouched.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandVelocity(IntPtr buffer, int hand);
        /// <summary>The float[] form of the above; it never reaches the runtime either.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getTrackingHandVelocity([In, Out] float[] buffer, int hand);

        /// <summary>Kept for older callers: always 0.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long getFinishProcessTimeStamp();

        // ------------------------------------------------------------------
        // Screen parameters

        /// <summary>Stores the screen's width and height in pixels, which getScreenParams (and the
        /// XR plug-in) read back.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void setScreenParams(int width, int height);

        /// <summary>The screen's width and height last stored, in pixels; 0 and 0 before
        /// any.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getScreenParams(out int width, out int height);

        // ------------------------------------------------------------------
        // Glass information and brightness. The text getters return
        // library-owned text (see ReadText), or IntPtr.Zero when the runtime
        // does not offer it.

        /// <summary>True only when the runtime reports exactly 1.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool isUsbConnect();

        /// <summary>The glasses' product identifier; 0 when the runtime does not offer
        /// it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getGlassProductId();

        /// <summary>The glasses' name (library-owned, at most 49 bytes; see ReadText), or
        /// IntPtr.Zero when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr getGlassName();

        /// <summary>The glasses' type identifier (library-owned, at most 49 bytes; see ReadText),
        /// or IntPtr.Zero when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr getGlassTypeId();

        /// <summary>The glasses' seed (library-owned, at most 49 bytes; see ReadText), or
        /// IntPtr.Zero when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr getGlassSeed();

        /// <summary>The glasses' serial number (library-owned, at most 49 bytes; see ReadText), or
        /// IntPtr.Zero when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr getGlassSn();

        /// <summary>The glasses' firmware version (library-owned, at most 49 bytes; see ReadText),
        /// or IntPtr.Zero when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr getGlassFirmwareVersion();

        /// <summary>Hands a display brightness to the runtime, unchanged (its units and range are
        /// the runtime's).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void setGlassBrightness(int brightness);

        /// <summary>80 when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int getGlassBrightness();

        // ------------------------------------------------------------------
        // Calibration file

        /// <summary>The calibration file (library-owned, up to 2999 bytes; see
        /// ReadText), or IntPtr.Zero.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr getGlassCalFile();

        // ------------------------------------------------------------------
        // SDK type and properties, answered by the app's Java control class.
        // Call them on the thread that initialised the library.

        /// <summary>The SDK type (library-owned; see ReadText), "qvs" when none
        /// can be obtained.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr getSDKType();

        /// <summary>A null key or value sends nothing.</summary>
        public static void setPropertiesValue(string key, string value)
        {
            Native.setPropertiesValue(Utf8(key), Utf8(value));
        }

        /// <summary>The value (library-owned, at most 49 bytes; see ReadText),
        /// or IntPtr.Zero.</summary>
        public static IntPtr getPropertiesValue(string key)
        {
            return Native.getPropertiesValue(Utf8(key));
        }

        // ------------------------------------------------------------------
        // Camera preview and parameters. The parameter getters hand the buffer
        // to the runtime, which fills it; its size and element type are the
        // runtime's, so pass room for everything it writes.

        /// <summary>Starts the runtime's camera preview.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void startCameraPreview();

        /// <summary>Stops the runtime's camera preview.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void stopCameraPreview();

        /// <summary>True only when the runtime reports exactly 1.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool isPreviewing();

        /// <summary>Width and height of the preview; both unchanged when the
        /// runtime does not offer them, hence ref.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getPreviewDimen(ref PreviewDimen dimen);

        /// <summary>Has the runtime write the camera's focal length into the buffer (as many values
        /// as the runtime writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getFocalLength(IntPtr buffer);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getFocalLength([In, Out] float[] buffer);

        /// <summary>Has the runtime write the camera's principal point into the buffer (as many
        /// values as the runtime writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getPrincipalPoint(IntPtr buffer);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getPrincipalPoint([In, Out] float[] buffer);

        /// <summary>Has the runtime write the camera image's dimensions into the buffer (as many
        /// values as the runtime writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getImageDimensions(IntPtr buffer);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getImageDimensions([In, Out] float[] buffer);

        /// <summary>Has the runtime write the camera's distortion parameters into the buffer (as
        /// many values as the runtime writes); untouched when the runtime does not offer
        /// it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getDistortion(IntPtr buffer);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getDistortion([In, Out] float[] buffer);

        /// <summary>Has the runtime write the camera's yaw, pitch and roll into the buffer (as many
        /// values as the runtime writes); untouched when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getCameraYPR(IntPtr buffer);
        /// <summary>The float[] form of the above: the array is pinned for the call, not
        /// copied.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void getCameraYPR([In, Out] float[] buffer);

        /// <summary>0 when the runtime does not offer it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float getUpForwardInfluencePow();

        /// <summary>Converts a width x height NV21 image (for example a frame
        /// delivered in the Nv21 or Direct form) into ARGB, 4 bytes a pixel,
        /// rows of width * 4 bytes. The caller guarantees the sizes (see the
        /// array form, which checks them). Returns 0, or -1 when nothing was
        /// converted.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int nv21ToArgb(IntPtr nv21, IntPtr argb, int width, int height);

        /// <summary>The checked form of nv21ToArgb: throws ArgumentException
        /// when an array is too small for width x height.</summary>
        public static int nv21ToArgb(byte[] nv21, byte[] argb, int width, int height)
        {
            if (nv21 == null) throw new ArgumentNullException("nv21");
            if (argb == null) throw new ArgumentNullException("argb");
            if (width > 0 && height > 0)
            {
                // Luminance rows, then (height + 1) / 2 rows of V/U pairs at a
                // stride of width; an odd width reads one pair past it on the
                // last row.
                long w = width, h = height;
                long nv21Needed = w * h + ((h + 1) / 2 - 1) * w + 2 * ((w + 1) / 2);
                if (nv21.Length < nv21Needed)
                    throw new ArgumentException("an NV21 image of " + width + "x" + height + " needs " +
                                                nv21Needed + " bytes", "nv21");
                if (argb.Length < w * h * 4)
                    throw new ArgumentException("an ARGB image of " + width + "x" + height + " needs " +
                                                (w * h * 4) + " bytes", "argb");
            }
            return Native.nv21ToArgb(nv21, argb, width, height);
        }

        // ------------------------------------------------------------------
        // Event and frame callbacks. A set function holds the delegate until
        // the matching clear (or the next set of the same kind); callbacks run
        // on the runtime's threads. A callback must not set or clear its own
        // kind: this class holds that kind's lock across the native set and
        // clear calls, and a clear on another thread holds it while the
        // library waits for the running callback to return, so a callback
        // waiting for the lock would never return. While the Unity layer holds
        // a kind, its set and clear functions are refused with a message
        // (Ownership, below).

        /// <summary>Receives every exception a callback throws (the callback
        /// is then left as if it had returned). Without a handler the
        /// exception goes to UnityEngine.Debug.LogException inside Unity (the
        /// device log on a phone), and to Console.Error elsewhere. Handlers
        /// run on the runtime's thread.</summary>
        public static event Action<Exception> CallbackFailed;

        /// <summary>Calls the callback on a runtime thread with each change of the USB connection,
        /// until clearOnUsbStatusUpdate.</summary>
        public static void setOnUsbStatusUpdate(UsbStatusCallback callback)
        {
            SetUsb(callback, ByCaller);
        }

        /// <summary>Returns once no USB callback runs any more.</summary>
        public static void clearOnUsbStatusUpdate()
        {
            ClearUsb(ByCaller);
        }

        /// <summary>Calls the callback on a runtime thread with each change of the display
        /// brightness, until clearOnGlassBrightUpdate.</summary>
        public static void setOnGlassBrightUpdate(GlassBrightCallback callback)
        {
            SetBright(callback, ByCaller);
        }

        /// <summary>Stops the brightness callback. When the runtime cannot
        /// unregister, its events still arrive here and are dropped.</summary>
        public static void clearOnGlassBrightUpdate()
        {
            ClearBright(ByCaller);
        }

        /// <summary>Also registers the rotation events with the runtime: a
        /// rotation callback receives events only while a sensor callback is
        /// set.</summary>
        public static void setOnSensorUpdate(SensorCallback callback)
        {
            SetSensor(callback, ByCaller);
        }

        /// <summary>Stops the sensor callback. When the runtime cannot
        /// unregister, its events still arrive here and are dropped.</summary>
        public static void clearOnSensorUpdate()
        {
            ClearSensor(ByCaller);
        }

        /// <summary>Calls the callback on a runtime thread with each rotation event, until
        /// clearOnRotationUpdate; events arrive only while a sensor callback is set
        /// (setOnSensorUpdate).</summary>
        public static void setOnRotationUpdate(RotationCallback callback)
        {
            SetRotation(callback, ByCaller);
        }

        /// <summary>Stops the rotation callback; returns once no rotation callback runs any
        /// more.</summary>
        public static void clearOnRotationUpdate()
        {
            ClearRotation(ByCaller);
        }

        /// <summary>Calls the callback on the runtime's camera thread with each camera frame in the
        /// given form, until clearOnCameraDataUpdate. The frame's bytes belong to the library (or
        /// the runtime) and are valid only during the call.</summary>
        public static void setOnCameraDataUpdate(CameraDataCallback callback, CameraDataType dataType)
        {
            SetCamera(callback, dataType, ByCaller);
        }

        /// <summary>Returns once a frame in delivery has been delivered; the
        /// library then frees its frame buffers.</summary>
        public static void clearOnCameraDataUpdate()
        {
            ClearCamera(ByCaller);
        }

        // ------------------------------------------------------------------
        // Ownership. The library holds one callback per kind of event, so the
        // raw functions above and the Unity layer (KavroGlasses' events,
        // KavroCamera) cannot both receive a kind: whichever registers a kind
        // first owns it until it clears it, and the other's set or clear is
        // refused with a message instead of silently taking the kind over.

        internal const int ByCaller = 1;
        internal const int ByLayer = 2;

        internal static bool SetUsb(UsbStatusCallback callback, int owner)
        {
            lock (usb.Gate)
            {
                if (!usb.Claim(owner)) return false;
                usb.Hold(callback);
                Native.setOnUsbStatusUpdate(UsbEntry);
                return true;
            }
        }

        internal static void ClearUsb(int owner)
        {
            lock (usb.Gate)
            {
                if (!usb.Disown(owner)) return;
                usb.Release();
                Native.clearOnUsbStatusUpdate();
            }
        }

        internal static bool SetBright(GlassBrightCallback callback, int owner)
        {
            lock (bright.Gate)
            {
                if (!bright.Claim(owner)) return false;
                bright.Hold(callback);
                Native.setOnGlassBrightUpdate(BrightEntry);
                return true;
            }
        }

        internal static void ClearBright(int owner)
        {
            lock (bright.Gate)
            {
                if (!bright.Disown(owner)) return;
                bright.Release();
                Native.clearOnGlassBrightUpdate();
            }
        }

        internal static bool SetSensor(SensorCallback callback, int owner)
        {
            lock (sensor.Gate)
            {
                if (!sensor.Claim(owner)) return false;
                sensor.Hold(callback);
                Native.setOnSensorUpdate(SensorEntry);
                return true;
            }
        }

        internal static void ClearSensor(int owner)
        {
            lock (sensor.Gate)
            {
                if (!sensor.Disown(owner)) return;
                sensor.Release();
                Native.clearOnSensorUpdate();
            }
        }

        internal static bool SetRotation(RotationCallback callback, int owner)
        {
            lock (rotation.Gate)
            {
                if (!rotation.Claim(owner)) return false;
                rotation.Hold(callback);
                Native.setOnRotationUpdate(RotationEntry);
                return true;
            }
        }

        internal static void ClearRotation(int owner)
        {
            lock (rotation.Gate)
            {
                if (!rotation.Disown(owner)) return;
                rotation.Release();
                Native.clearOnRotationUpdate();
            }
        }

        internal static bool SetCamera(CameraDataCallback callback, CameraDataType dataType, int owner)
        {
            lock (camera.Gate)
            {
                if (!camera.Claim(owner)) return false;
                camera.Hold(callback);
                Native.setOnCameraDataUpdate(CameraEntry, (byte)dataType);
                return true;
            }
        }

        internal static void ClearCamera(int owner)
        {
            lock (camera.Gate)
            {
                if (!camera.Disown(owner)) return;
                camera.Release();
                Native.clearOnCameraDataUpdate();
            }
        }

        // ------------------------------------------------------------------
        // Texts

        /// <summary>Copies a zero-terminated UTF-8 text owned by the library
        /// into a string; null for IntPtr.Zero. The library's memory is not
        /// freed (it is not ours to free).</summary>
        public static string ReadText(IntPtr text)
        {
            if (text == IntPtr.Zero) return null;
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) length++;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        // A string as zero-terminated UTF-8 (null stays null).
        static byte[] Utf8(string text)
        {
            if (text == null) return null;
            byte[] bytes = new byte[Encoding.UTF8.GetByteCount(text) + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        // ------------------------------------------------------------------
        // Callback plumbing. The library only ever receives these five entry
        // points. They are static methods held by static fields, so they live
        // as long as the app domain and IL2CPP can call them from native code;
        // each forwards to the delegate currently held for its kind.

        sealed class Registration<T> where T : class
        {
            public readonly object Gate = new object();
            readonly string rawName;    // the raw set function
            readonly string layerName;  // what registers the kind in the Unity layer
            T target;
            int owner;  // under Gate

            public Registration(string rawName, string layerName)
            {
                this.rawName = rawName;
                this.layerName = layerName;
            }

            public T Target { get { return Volatile.Read(ref target); } }
            public void Hold(T callback) { Volatile.Write(ref target, callback); }
            public void Release() { Volatile.Write(ref target, null); }

            // Under Gate: takes the kind for owner, or says why not.
            public bool Claim(int by)
            {
                if (owner != 0 && owner != by)
                {
                    Refuse(by);
                    return false;
                }
                owner = by;
                return true;
            }

            // Under Gate: gives the kind up; a clear by the other owner is
            // refused (a clear of a kind nobody holds goes through).
            public bool Disown(int by)
            {
                if (owner != 0 && owner != by)
                {
                    Refuse(by);
                    return false;
                }
                owner = 0;
                return true;
            }

            void Refuse(int by)
            {
                Warn(by == ByCaller
                         ? "KavroXR: KavroXRLoader." + rawName + " and its clear function were refused: " +
                               layerName + " holds this kind of event. The library keeps one callback per " +
                               "kind; use either the KavroXRLoader functions or the Unity layer for it, not both."
                         : "KavroXR: " + layerName + " receives nothing: KavroXRLoader." + rawName +
                               " holds this kind of event. Clear it first, or use only the KavroXRLoader " +
                               "functions for it.");
            }
        }

        static readonly Registration<UsbStatusCallback> usb =
            new Registration<UsbStatusCallback>("setOnUsbStatusUpdate", "KavroGlasses.UsbStatusChanged");
        static readonly Registration<GlassBrightCallback> bright =
            new Registration<GlassBrightCallback>("setOnGlassBrightUpdate", "KavroGlasses.BrightnessChanged");
        static readonly Registration<SensorCallback> sensor = new Registration<SensorCallback>(
            "setOnSensorUpdate", "KavroGlasses.SensorUpdated (or RotationUpdated, which needs it)");
        static readonly Registration<RotationCallback> rotation =
            new Registration<RotationCallback>("setOnRotationUpdate", "KavroGlasses.RotationUpdated");
        static readonly Registration<CameraDataCallback> camera =
            new Registration<CameraDataCallback>("setOnCameraDataUpdate", "KavroCamera.StartPreview");

        static readonly UsbStatusCallback UsbEntry = OnUsbStatusUpdate;
        static readonly GlassBrightCallback BrightEntry = OnGlassBrightUpdate;
        static readonly SensorCallback SensorEntry = OnSensorUpdate;
        static readonly RotationCallback RotationEntry = OnRotationUpdate;
        static readonly CameraDataCallback CameraEntry = OnCameraDataUpdate;

#if UNITY_5_3_OR_NEWER
        [AOT.MonoPInvokeCallback(typeof(UsbStatusCallback))]
#endif
        static void OnUsbStatusUpdate(bool connected)
        {
            UsbStatusCallback target = usb.Target;
            if (target == null) return;
            try { target(connected); }
            catch (Exception e) { Report(e); }
        }

#if UNITY_5_3_OR_NEWER
        [AOT.MonoPInvokeCallback(typeof(GlassBrightCallback))]
#endif
        static void OnGlassBrightUpdate(int brightness)
        {
            GlassBrightCallback target = bright.Target;
            if (target == null) return;
            try { target(brightness); }
            catch (Exception e) { Report(e); }
        }

#if UNITY_5_3_OR_NEWER
        [AOT.MonoPInvokeCallback(typeof(SensorCallback))]
#endif
        static void OnSensorUpdate(IntPtr a, IntPtr b, IntPtr c, IntPtr d)
        {
            SensorCallback target = sensor.Target;
            if (target == null) return;
            try { target(a, b, c, d); }
            catch (Exception e) { Report(e); }
        }

#if UNITY_5_3_OR_NEWER
        [AOT.MonoPInvokeCallback(typeof(RotationCallback))]
#endif
        static void OnRotationUpdate(IntPtr a, IntPtr b, IntPtr c)
        {
            RotationCallback target = rotation.Target;
            if (target == null) return;
            try { target(a, b, c); }
            catch (Exception e) { Report(e); }
        }

#if UNITY_5_3_OR_NEWER
        [AOT.MonoPInvokeCallback(typeof(CameraDataCallback))]
#endif
        static void OnCameraDataUpdate(IntPtr data, uint size, int width, int height, long value)
        {
            CameraDataCallback target = camera.Target;
            if (target == null) return;
            try { target(data, size, width, height, value); }
            catch (Exception e) { Report(e); }
        }

        // A misuse that changes nothing, said where the app's log is.
        static void Warn(string message)
        {
#if UNITY_5_3_OR_NEWER
            UnityEngine.Debug.LogError(message);
#else
            Console.Error.WriteLine(message);
#endif
        }

        // No exception may travel back into the library's frames.
        static void Report(Exception failure)
        {
            try
            {
                Action<Exception> handlers = CallbackFailed;
                if (handlers != null)
                    handlers(failure);
                else
#if UNITY_5_3_OR_NEWER
                    UnityEngine.Debug.LogException(failure);
#else
                    Console.Error.WriteLine("KavroXR callback failed: " + failure);
#endif
            }
            catch
            {
                // A failing handler has nowhere left to report to.
            }
        }

        // Exports wrapped above, declared with the types that cross the
        // boundary.
        static class Native
        {
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void setGestureLogLevel(byte[] level);

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void setPropertiesValue(byte[] key, byte[] value);

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern IntPtr getPropertiesValue(byte[] key);

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern int nv21ToArgb(byte[] nv21, [Out] byte[] argb, int width, int height);

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void setOnUsbStatusUpdate(UsbStatusCallback callback);

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void clearOnUsbStatusUpdate();

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void setOnGlassBrightUpdate(GlassBrightCallback callback);

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void clearOnGlassBrightUpdate();

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void setOnSensorUpdate(SensorCallback callback);

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void clearOnSensorUpdate();

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void setOnRotationUpdate(RotationCallback callback);

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void clearOnRotationUpdate();

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void setOnCameraDataUpdate(CameraDataCallback callback, byte dataType);

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            public static extern void clearOnCameraDataUpdate();
        }
    }
}
