// The glasses for Unity scripts: initialisation, the clock, head, render and
// phone poses in Unity's axes, and the glasses' information, on top of the
// declarations of KavroXRLoader.cs. Events are in KavroGlassesEvents.cs, the
// camera in KavroCamera.cs.
using System;
using System.Threading;
using UnityEngine;

namespace KavroXR
{
    /// <summary>
    /// The XR glasses, as Unity scripts use them. Every member is static: the
    /// library keeps one state for the whole app.
    /// <para>Poses are in Unity's axes (see <see cref="KavroAxes"/>); texts
    /// are strings the caller owns. Outside an Android player on an arm64
    /// device (in the Editor, on other platforms) every member answers as the
    /// library does without glasses, after one message through
    /// UnityEngine.Debug that says so; see <see cref="IsAvailable"/>.</para>
    /// <para>Call the members from Unity's main thread unless a member says
    /// otherwise.</para>
    /// </summary>
    public static partial class KavroGlasses
    {
        /// <summary>True inside an Android player whose device could load
        /// libGfxPluginKavroXRLoader.so. False in the Editor, on other
        /// platforms and when the library is missing (the first such answer
        /// logs why).</summary>
        public static bool IsAvailable { get { return KavroPlatform.Available; } }

        static int initialized;

        /// <summary>Initialises the library with the application's Context,
        /// which it takes from Unity's current activity, and loads the XR
        /// runtime, once per process: a later call does nothing and says so
        /// (the library itself would initialise again in full, keeping
        /// everything of the first time). Call it from the main thread before
        /// the other members (the SDK type and the properties are answered on
        /// this thread only); <see cref="KavroXRSession"/> calls it.</summary>
        public static void Initialize()
        {
            if (!IsAvailable || !FirstInitialization()) return;
#if UNITY_ANDROID && !UNITY_EDITOR
            try
            {
                using (var player = new AndroidJavaClass("com.unity3d.player.UnityPlayer"))
                using (var activity = player.GetStatic<AndroidJavaObject>("currentActivity"))
                using (var context = activity.Call<AndroidJavaObject>("getApplicationContext"))
                {
                    KavroXRLoader.QVSUnity_initializeAndroid(context.GetRawObject());
                }
            }
            catch
            {
                // No context reached the library: a later call may try again.
                Volatile.Write(ref initialized, 0);
                throw;
            }
#endif
        }

        /// <summary>Initialises the library with a Context the caller holds
        /// (the raw JNI reference of an AndroidJavaObject), once per process
        /// like <see cref="Initialize()"/>; a null context does nothing and
        /// does not count.</summary>
        public static void Initialize(IntPtr context)
        {
            if (!IsAvailable || context == IntPtr.Zero || !FirstInitialization()) return;
            KavroXRLoader.QVSUnity_initializeAndroid(context);
        }

        /// <summary>Whether <see cref="Initialize()"/> has initialised the
        /// library in this process.</summary>
        public static bool IsInitialized
        {
            get { return Volatile.Read(ref initialized) != 0; }
        }

        static bool FirstInitialization()
        {
            if (Interlocked.CompareExchange(ref initialized, 1, 0) == 0) return true;
            Debug.LogWarning("KavroXR: KavroGlasses.Initialize was called again and did nothing: the library " +
                             "is initialised once per process");
            return false;
        }

        // ------------------------------------------------------------------
        // Time

        /// <summary>Now on the boot-time clock, in nanoseconds: the clock of
        /// the time stamps that <see cref="GetHeadPose"/> takes and that
        /// <see cref="TryGetRenderPose(out Pose, out long)"/> gives. It keeps
        /// counting while the device sleeps. 0 when the glasses are
        /// unavailable.</summary>
        public static long BootTimeNs
        {
            get { return IsAvailable ? KavroXRLoader.GetBootTimeNano() : 0L; }
        }

        // ------------------------------------------------------------------
        // Head tracking

        /// <summary>Opens the runtime's head tracker (again only after
        /// <see cref="CloseHeadTracker"/>).</summary>
        public static void OpenHeadTracker()
        {
            if (IsAvailable) KavroXRLoader.openHeadTracker();
        }

        /// <summary>Closes the runtime's head tracker, except while the app
        /// is paused with the screen off, when the tracker stays open.</summary>
        public static void CloseHeadTracker()
        {
            if (IsAvailable) KavroXRLoader.closeHeadTracker();
        }

        /// <summary>Makes the current head pose the runtime's origin.</summary>
        public static void RecenterHead()
        {
            if (IsAvailable) KavroXRLoader.recenterHeadPose();
        }

        /// <summary>The head pose the runtime predicts for a time, in Unity's
        /// axes.</summary>
        /// <param name="displayTimeNs">The time the pose is for, in nanoseconds
        /// on the boot-time clock: <see cref="BootTimeNs"/> plus the time until
        /// the frame is displayed.</param>
        /// <returns>The pose; the identity when the runtime offers none or the
        /// glasses are unavailable.</returns>
        public static Pose GetHeadPose(long displayTimeNs)
        {
            if (!IsAvailable) return Pose.identity;
            Position3f position;
            Quaternion4f orientation;
            KavroXRLoader.getHeadPose(displayTimeNs, out position, out orientation);
            return KavroAxes.ToUnity(position, orientation);
        }

        /// <summary>The head pose the frame last rendered was rendered with
        /// (fetched by the XR plug-in), in Unity's axes, without asking the
        /// runtime. Cheap: call it every frame.</summary>
        /// <param name="pose">The render pose; the identity when there is
        /// none yet.</param>
        /// <returns>False before the first frame was rendered (the library
        /// then holds no rotation, which no transform may be given) and when
        /// the glasses are unavailable.</returns>
        public static bool TryGetRenderPose(out Pose pose)
        {
            long timestampNs;
            return TryGetRenderPose(out pose, out timestampNs);
        }

        /// <summary>The render pose and its time stamp; see
        /// <see cref="TryGetRenderPose(out Pose)"/>.</summary>
        /// <param name="pose">The render pose; the identity when there is
        /// none yet.</param>
        /// <param name="timestampNs">The time the pose is for, in nanoseconds
        /// on the boot-time clock; 0 when there is none yet.</param>
        /// <returns>False when there is no render pose yet.</returns>
        public static bool TryGetRenderPose(out Pose pose, out long timestampNs)
        {
            pose = Pose.identity;
            timestampNs = 0;
            if (!IsAvailable) return false;
            Position3f position;
            Quaternion4f orientation;
            long stamp = KavroXRLoader.getHeadPoseRHS(out position, out orientation);
            // Before the first render pose the library holds (0, 0, 0, 0),
            // which is no rotation.
            if (orientation.x == 0f && orientation.y == 0f && orientation.z == 0f && orientation.w == 0f)
                return false;
            pose = KavroAxes.ToUnity(position, orientation);
            timestampNs = stamp;
            return true;
        }

        // ------------------------------------------------------------------
        // Phone tracking

        // The library keeps no open flag for the phone tracker: the layer
        // keeps its own, for the pause.
        static int phoneTrackerOpen;

        /// <summary>Opens the runtime's phone tracker.</summary>
        public static void OpenPhoneTracker()
        {
            if (!IsAvailable) return;
            Volatile.Write(ref phoneTrackerOpen, 1);
            KavroXRLoader.openPhoneTracker();
        }

        /// <summary>Closes the runtime's phone tracker.</summary>
        public static void ClosePhoneTracker()
        {
            if (!IsAvailable) return;
            Volatile.Write(ref phoneTrackerOpen, 0);
            KavroXRLoader.closePhoneTracker();
        }

        /// <summary>Makes the current phone pose the runtime's origin.</summary>
        public static void RecenterPhone()
        {
            if (IsAvailable) KavroXRLoader.recenterPhonePose();
        }

        /// <summary>The phone's current pose, in Unity's axes; what the
        /// runtime does not write reads as the identity (the whole pose when
        /// it offers none or the glasses are unavailable).</summary>
        public static Pose GetPhonePose()
        {
            if (!IsAvailable) return Pose.identity;
            var pose = new RuntimePose { orientation = Quaternion4f.Identity, position = new Position3f(0f, 0f, 0f) };
            KavroXRLoader.getPhonePose(ref pose);
            return KavroAxes.ToUnity(pose);
        }

        // ------------------------------------------------------------------
        // Glass information

        /// <summary>Whether the glasses are connected over USB; false when
        /// the runtime cannot tell.</summary>
        public static bool IsUsbConnected
        {
            get { return IsAvailable && KavroXRLoader.isUsbConnect(); }
        }

        /// <summary>The glasses' product identifier, as the runtime numbers
        /// them; 0 when unknown.</summary>
        public static int GlassProductId
        {
            get { return IsAvailable ? KavroXRLoader.getGlassProductId() : 0; }
        }

        /// <summary>The glasses' name; null when unknown.</summary>
        public static string GlassName
        {
            get { return IsAvailable ? KavroXRLoader.ReadText(KavroXRLoader.getGlassName()) : null; }
        }

        /// <summary>The glasses' type identifier; null when unknown.</summary>
        public static string GlassTypeId
        {
            get { return IsAvailable ? KavroXRLoader.ReadText(KavroXRLoader.getGlassTypeId()) : null; }
        }

        /// <summary>The glasses' seed, as the runtime gives it; null when
        /// unknown.</summary>
        public static string GlassSeed
        {
            get { return IsAvailable ? KavroXRLoader.ReadText(KavroXRLoader.getGlassSeed()) : null; }
        }

        /// <summary>The glasses' serial number; null when unknown.</summary>
        public static string GlassSerialNumber
        {
            get { return IsAvailable ? KavroXRLoader.ReadText(KavroXRLoader.getGlassSn()) : null; }
        }

        /// <summary>The glasses' firmware version; null when unknown.</summary>
        public static string GlassFirmwareVersion
        {
            get { return IsAvailable ? KavroXRLoader.ReadText(KavroXRLoader.getGlassFirmwareVersion()) : null; }
        }

        /// <summary>The display brightness, in the runtime's units and range
        /// (no range is enforced); 80 when the runtime does not offer it.
        /// Setting it does nothing then. Changes arrive as
        /// <see cref="BrightnessChanged"/>.</summary>
        public static int Brightness
        {
            get { return IsAvailable ? KavroXRLoader.getGlassBrightness() : 80; }
            set
            {
                if (IsAvailable) KavroXRLoader.setGlassBrightness(value);
            }
        }

        /// <summary>The SDK type the app's Java side reports; "qvs" when none
        /// can be obtained. Ask on the thread that called
        /// <see cref="Initialize()"/>.</summary>
        public static string SdkType
        {
            get { return IsAvailable ? KavroXRLoader.ReadText(KavroXRLoader.getSDKType()) : "qvs"; }
        }

        /// <summary>A property value the app's Java side holds; null when it
        /// has none. Ask on the thread that called <see cref="Initialize()"/>.</summary>
        /// <param name="key">The property's name.</param>
        public static string GetProperty(string key)
        {
            return IsAvailable ? KavroXRLoader.ReadText(KavroXRLoader.getPropertiesValue(key)) : null;
        }

        /// <summary>Hands a property value to the app's Java side; a null key
        /// or value sends nothing. Call it on the thread that called
        /// <see cref="Initialize()"/>.</summary>
        /// <param name="key">The property's name.</param>
        /// <param name="value">Its new value.</param>
        public static void SetProperty(string key, string value)
        {
            if (IsAvailable) KavroXRLoader.setPropertiesValue(key, value);
        }
    }
}
