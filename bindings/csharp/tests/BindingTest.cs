// The C# binding against the real library, under Mono's P/Invoke.
//
// One process, one scenario: the library keeps process-wide state. Without a
// JVM the shim plays the runtime: it installs the recording runtime's table,
// chooses the slots' answers, reports the calls the library made and fires
// the registered handlers from threads of its own. Every check is labelled
// "<export>: <what>"; at the end every declaration of the binding must have
// been exercised by some check. The last line is "N passed, M failed".
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using KavroXR;
using static Checks;

static class BindingTest
{
    const int Info = 4;
    const int Error = 6;
    const long Stamp = 0x0123456789ABCDEF;  // does not fit 32 bits

    static readonly HashSet<string> exercised = new HashSet<string>();
    static int mainThread;

    // ----------------------------------------------------------------------
    // Poses: (qx, qy, qz, qw, px, py, pz), the order of RuntimePose.

    static readonly float[] IdentityPose = { 0f, 0f, 0f, 1f, 0f, 0f, 0f };

    static float[] DistinctPose(int seed)
    {
        return new float[] { seed + 0.125f, -seed - 0.25f, 1.5f / (seed + 3), 0.75f - seed,
                             1000.5f + seed, -2000.25f * seed, 3.0e-5f * (seed + 1) };
    }

    static float[] Flat(Position3f p, Quaternion4f q) { return new float[] { q.x, q.y, q.z, q.w, p.x, p.y, p.z }; }
    static float[] Flat(RuntimePose pose) { return Flat(pose.position, pose.orientation); }

    static void SamePose(float[] expected, float[] actual, string label)
    {
        bool same = expected.Length == actual.Length;
        for (int i = 0; same && i < expected.Length; i++) same = expected[i].Equals(actual[i]);
        Check(same, label, "expected " + Join(expected) + ", got " + Join(actual));
    }

    static string Join(float[] values)
    {
        var parts = new string[values.Length];
        for (int i = 0; i < values.Length; i++) parts[i] = values[i].ToString("R");
        return "(" + string.Join(", ", parts) + ")";
    }

    // ----------------------------------------------------------------------

    static int Main()
    {
        mainThread = Thread.CurrentThread.ManagedThreadId;
        Checks.Labelled = label =>
        {
            int colon = label.IndexOf(':');
            exercised.Add(colon < 0 ? label : label.Substring(0, colon));
        };
        Shim.kshim_capture_logs();

        Run("layout", Layout);
        Run("declarations", Declarations);
        Run("before initialisation", BeforeInitialisation);

        Shim.kshim_create_surface();
        Shim.kshim_install_table();
        Run("head tracking", HeadTracking);
        Run("phone tracking", PhoneTracking);
        Run("vsync", Vsync);
        Run("gesture tracking", GestureTracking);
        Run("screen parameters", ScreenParameters);
        Run("glass information", GlassInformation);
        Run("calibration file", CalibrationFile);
        Run("sdk properties", SdkProperties);
        Run("camera", Camera);
        Run("events", Events);
        Run("camera frames", CameraFrames);
        Run("callback lifetime", CallbackLifetime);
        Run("callback failures", CallbackFailures);
        Run("clear without runtime support", ClearWithoutRuntimeSupport);
        Run("coverage", Coverage);

        return Checks.Summary();
    }

    // The structs are the library's records, byte for byte.
    static void Layout()
    {
        var records = new[] {
            new { Type = typeof(Position3f), Name = "Position3f", Fields = new[] { "x", "y", "z" } },
            new { Type = typeof(Quaternion4f), Name = "Quaternion4f", Fields = new[] { "x", "y", "z", "w" } },
            new { Type = typeof(RuntimePose), Name = "RuntimePose", Fields = new[] { "orientation", "position" } },
            new { Type = typeof(VsyncData), Name = "VsyncData",
                  Fields = new[] { "reserved", "vsyncPeriodNs", "vsyncTimestampNs" } },
        };
        foreach (var record in records)
        {
            Equal(Shim.kshim_layout(Shim.Utf8(record.Name)), Marshal.SizeOf(record.Type), "layout: size of " + record.Name);
            foreach (string field in record.Fields)
            {
                string name = record.Name + "." + field;
                Equal(Shim.kshim_layout(Shim.Utf8(name)), (int)Marshal.OffsetOf(record.Type, field),
                      "layout: offset of " + name);
            }
        }
        Equal(8, Marshal.SizeOf(typeof(PreviewDimen)), "layout: PreviewDimen is two int32");
    }

    static IEnumerable<MethodInfo> Imports()
    {
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static;
        foreach (Type type in new[] { typeof(KavroXRLoader), typeof(KavroXRLoader).GetNestedType("Native", all) })
        {
            foreach (MethodInfo method in type.GetMethods(all))
            {
                if ((method.Attributes & MethodAttributes.PinvokeImpl) != 0) yield return method;
            }
        }
    }

    // What no call on this processor shows: a C bool is one byte (the other
    // bytes of its register are undefined), and a text result marshalled as a
    // string would be freed by the marshaller although the library owns it.
    static void Declarations()
    {
        var crossing = new List<KeyValuePair<string, ParameterInfo[]>>();
        foreach (MethodInfo method in Imports())
        {
            Check(method.ReturnType != typeof(string) && method.ReturnType != typeof(StringBuilder),
                  "declarations: a text result of " + method.Name + " is an IntPtr");
            var all = new List<ParameterInfo>(method.GetParameters());
            all.Add(method.ReturnParameter);
            crossing.Add(new KeyValuePair<string, ParameterInfo[]>(method.Name, all.ToArray()));
        }
        foreach (Type type in typeof(KavroXRLoader).Assembly.GetTypes())
        {
            if (!type.IsSubclassOf(typeof(MulticastDelegate)) || type.Namespace != "KavroXR") continue;
            var convention = (UnmanagedFunctionPointerAttribute)Attribute.GetCustomAttribute(
                type, typeof(UnmanagedFunctionPointerAttribute));
            Check(convention != null && convention.CallingConvention == CallingConvention.Cdecl,
                  "declarations: " + type.Name + " is a C function pointer");
            MethodInfo invoke = type.GetMethod("Invoke");
            var all = new List<ParameterInfo>(invoke.GetParameters());
            all.Add(invoke.ReturnParameter);
            crossing.Add(new KeyValuePair<string, ParameterInfo[]>(type.Name, all.ToArray()));
        }
        foreach (var entry in crossing)
        {
            foreach (ParameterInfo parameter in entry.Value)
            {
                if (parameter.ParameterType != typeof(bool)) continue;
                var marshal = (MarshalAsAttribute)Attribute.GetCustomAttribute(parameter, typeof(MarshalAsAttribute));
                Check(marshal != null && marshal.Value == UnmanagedType.I1,
                      "declarations: a bool of " + entry.Key + " crosses as one byte");
            }
        }
    }

    // No runtime table and no output buffers yet: every function answers its
    // default.
    static void BeforeInitialisation()
    {
        KavroXRLoader.QVSUnity_initializeAndroid(IntPtr.Zero);
        Equal(1, Shim.CountLog(Error, "CardboardSDK",
                               "[../../../../unity/android/unity_jni : 69] Argument vm was passed as a nullptr."),
              "QVSUnity_initializeAndroid: without a VM it reports the missing vm and stops");

        Equal(80, KavroXRLoader.getGlassBrightness(), "getGlassBrightness: 80 without a runtime");
        Equal(false, KavroXRLoader.isUsbConnect(), "isUsbConnect: false without a runtime");
        Equal(0, KavroXRLoader.getGlassProductId(), "getGlassProductId: 0 without a runtime");
        Equal(IntPtr.Zero, KavroXRLoader.getGlassName(), "getGlassName: null without a runtime");
        Equal(IntPtr.Zero, KavroXRLoader.getGlassCalFile(), "getGlassCalFile: null without a runtime");
        Equal(null, KavroXRLoader.ReadText(IntPtr.Zero), "ReadText: null for a null text");
        Equal("Slam Not Initialized", KavroXRLoader.ReadText(KavroXRLoader.getDebugInfo()),
              "getDebugInfo: the constant text without a runtime");
        Equal(1, KavroXRLoader.getSlamState(), "getSlamState: 1 without a runtime");
        Equal("qvs", KavroXRLoader.ReadText(KavroXRLoader.getSDKType()), "getSDKType: qvs without Java");
        Equal(false, KavroXRLoader.isPreviewing(), "isPreviewing: false without a runtime");
        Equal(0f, KavroXRLoader.getUpForwardInfluencePow(), "getUpForwardInfluencePow: 0 without a runtime");
        Equal(0, KavroXRLoader.getTrackingHandNum(), "getTrackingHandNum: 0 without a runtime");

        Position3f p;
        Quaternion4f q;
        KavroXRLoader.getHeadPose(Stamp, out p, out q);
        SamePose(IdentityPose, Flat(p, q), "getHeadPose: the identity without a runtime");

        VsyncData vsync = KavroXRLoader.getVsyncData();
        Check(vsync.reserved == 0 && vsync.vsyncPeriodNs == 0.0 && vsync.vsyncTimestampNs == 0.0,
              "getVsyncData: all zero without a runtime");

        // The record goes to the library by reference: without a runtime
        // only its orientation is written.
        var pose = new RuntimePose { orientation = new Quaternion4f(1f, 2f, 3f, 4f), position = new Position3f(7f, 8f, 9f) };
        KavroXRLoader.getPhonePose(ref pose);
        SamePose(new float[] { 0f, 0f, 0f, 1f, 7f, 8f, 9f }, Flat(pose),
                 "getPhonePose: orientation set, position kept without a runtime");

        var dimen = new PreviewDimen { width = 5, height = 6 };
        KavroXRLoader.getPreviewDimen(ref dimen);
        Check(dimen.width == 5 && dimen.height == 6, "getPreviewDimen: unchanged without a runtime");

        int width, height;
        KavroXRLoader.getScreenParams(out width, out height);
        Check(width == 0 && height == 0, "getScreenParams: 0 and 0 before any setScreenParams");
    }

    static void HeadTracking()
    {
        // The runtime's pose reaches the caller float for float, in order, and
        // the 64-bit time stamp reaches the runtime unchanged.
        var fetches = new[] {
            new { Name = "getHeadPose", Slot = "getHeadPose",
                  Fetch = (Action<long>)(t => { Position3f p; Quaternion4f q; KavroXRLoader.getHeadPose(t, out p, out q); last = Flat(p, q); }) },
            new { Name = "getHistoryHeadPoseRHS", Slot = "getHistoryHeadPoseRHS",
                  Fetch = (Action<long>)(t => { Position3f p; Quaternion4f q; KavroXRLoader.getHistoryHeadPoseRHS(t, out p, out q); last = Flat(p, q); }) },
            new { Name = "getHistoryHeadPosePysRHS", Slot = "getHistoryHeadPosePysRHS",
                  Fetch = (Action<long>)(t => { Position3f p; Quaternion4f q; KavroXRLoader.getHistoryHeadPosePysRHS(t, out p, out q); last = Flat(p, q); }) },
            new { Name = "getHeadPoseOriginRHS", Slot = "getHeadPoseOriginRHS",
                  Fetch = (Action<long>)(t => { Position3f p; Quaternion4f q; KavroXRLoader.getHeadPoseOriginRHS(t, out p, out q); last = Flat(p, q); }) },
            new { Name = "getPhonePoseOld", Slot = "getPhonePose",
                  Fetch = (Action<long>)(t => { Position3f p; Quaternion4f q; KavroXRLoader.getPhonePoseOld(t, out p, out q); last = Flat(p, q); }) },
        };
        int seed = 1;
        foreach (var fetch in fetches)
        {
            int slot = Shim.Slot(fetch.Slot);
            float[] pose = DistinctPose(seed++);
            Shim.kshim_set_pose(slot, pose);
            foreach (long stamp in new[] { Stamp, -Stamp })
            {
                fetch.Fetch(stamp);
                SamePose(pose, last, fetch.Name + ": the runtime's pose in order");
                Equal(stamp, Shim.kshim_arg_int(slot, 0), fetch.Name + ": the time stamp unchanged");
            }
        }

        float[] offset = DistinctPose(seed++);
        Shim.kshim_set_pose(Shim.Slot("getHeadPoseOffsetRHS"), offset);
        {
            Position3f p;
            Quaternion4f q;
            KavroXRLoader.getHeadPoseOffsetRHS(out p, out q);
            SamePose(offset, Flat(p, q), "getHeadPoseOffsetRHS: the runtime's pose in order");
        }

        // Flag 1 makes the pose the render pose, read back without the runtime.
        float[] render = DistinctPose(seed++);
        float[] derived = DistinctPose(seed++);
        Shim.kshim_set_pose(Shim.Slot("getHeadPose"), render);
        Shim.kshim_set_pose(Shim.Slot("getHeadPosePys"), derived);
        {
            Position3f p;
            Quaternion4f q;
            KavroXRLoader.getHeadPoseWithFlag(1, Stamp, out p, out q);
            SamePose(render, Flat(p, q), "getHeadPoseWithFlag: the runtime's pose in order");
            KavroXRLoader.getHeadPoseWithFlag(2, Stamp + 1, out p, out q);
            Equal(Stamp, KavroXRLoader.getHeadPoseRHS(out p, out q), "getHeadPoseRHS: the render time stamp");
            SamePose(render, Flat(p, q), "getHeadPoseRHS: the render pose");
            Equal(Stamp, KavroXRLoader.getHeadPosePysRHS(out p, out q), "getHeadPosePysRHS: the render time stamp");
            SamePose(derived, Flat(p, q), "getHeadPosePysRHS: the derived render pose");
        }

        // processHeadPose rewrites the caller's record in place: blanked while
        // warming up, then kept, then cut by the tracking type.
        KavroXRLoader.setHeadTrackingType(0);
        float[] given = DistinctPose(seed++);
        Func<RuntimePose> record = () => new RuntimePose {
            orientation = new Quaternion4f(given[0], given[1], given[2], given[3]),
            position = new Position3f(given[4], given[5], given[6]) };
        RuntimePose warming = record();
        KavroXRLoader.processHeadPose(ref warming);
        SamePose(IdentityPose, Flat(warming), "processHeadPose: blanked while warming up");
        for (int i = 0; i < 9; i++)
        {
            warming = record();
            KavroXRLoader.processHeadPose(ref warming);
        }
        RuntimePose kept = record();
        KavroXRLoader.processHeadPose(ref kept);
        SamePose(given, Flat(kept), "processHeadPose: kept after warming up");
        KavroXRLoader.setHeadTrackingType(1);
        RuntimePose orientationOnly = record();
        KavroXRLoader.processHeadPose(ref orientationOnly);
        SamePose(new[] { given[0], given[1], given[2], given[3], 0f, 0f, 0f }, Flat(orientationOnly),
                 "processHeadPose: type 1 keeps the orientation only");

        KavroXRLoader.setHeadTrackingType(2);
        Equal(2L, Shim.kshim_arg_int(Shim.Slot("setHeadTrackingType"), 0), "setHeadTrackingType: the type reaches the runtime");
        Equal(2, KavroXRLoader.getHeadTrackingType(), "getHeadTrackingType: the type set");
        KavroXRLoader.setSlamCoordinateSystem(-3);
        Equal(-3L, Shim.kshim_arg_int(Shim.Slot("setSlamCoordinateSystem"), 0), "setSlamCoordinateSystem: the value reaches the runtime");

        KavroXRLoader.openHeadTracker();
        Equal(1, Shim.kshim_count_calls(Shim.Slot("openHeadTracker")), "openHeadTracker: reaches the runtime");
        KavroXRLoader.closeHeadTracker();
        Equal(1, Shim.kshim_count_calls(Shim.Slot("closeHeadTracker")), "closeHeadTracker: reaches the runtime");

        int recenter = Shim.Slot("recenterHeadPose");
        KavroXRLoader.recenterHeadPose();
        Equal(1L, Shim.kshim_arg_int(recenter, 0), "recenterHeadPose: passes 1");
        KavroXRLoader.recenterHeadPoseYPR();
        Equal(0L, Shim.kshim_arg_int(recenter, 0), "recenterHeadPoseYPR: passes 0");

        Shim.kshim_set_int(Shim.Slot("getSlamState"), 4);
        Equal(4, KavroXRLoader.getSlamState(), "getSlamState: the runtime's state");
        Shim.kshim_set_text(Shim.Slot("getDebugInfo"), null, Shim.Utf8("tracking ok, Größe 3"));
        Equal("tracking ok, Größe 3", KavroXRLoader.ReadText(KavroXRLoader.getDebugInfo()),
              "getDebugInfo: the runtime's UTF-8 text");
    }

    static float[] last;

    static void PhoneTracking()
    {
        KavroXRLoader.openPhoneTracker();
        KavroXRLoader.openPhoneTracker();
        Equal(2, Shim.kshim_count_calls(Shim.Slot("openPhoneTracker")), "openPhoneTracker: reaches the runtime every time");
        KavroXRLoader.closePhoneTracker();
        Equal(1, Shim.kshim_count_calls(Shim.Slot("closePhoneTracker")), "closePhoneTracker: reaches the runtime");
        int recenter = Shim.Slot("recenterPhonePose");
        KavroXRLoader.recenterPhonePose();
        Equal(1L, Shim.kshim_arg_int(recenter, 0), "recenterPhonePose: passes 1");
        KavroXRLoader.recenterPhonePoseYPR();
        Equal(0L, Shim.kshim_arg_int(recenter, 0), "recenterPhonePoseYPR: passes 0");

        int slot = Shim.Slot("getPhonePose");
        float[] written = DistinctPose(40);
        Shim.kshim_set_pose(slot, written);
        var pose = new RuntimePose();
        KavroXRLoader.getPhonePose(ref pose);
        SamePose(written, Flat(pose), "getPhonePose: the runtime writes the caller's record");
        Check(Shim.kshim_arg_int(slot, 0) > 0, "getPhonePose: stamped with the boot-time clock");

        long before = Shim.kshim_boot_time_ns();
        long now = KavroXRLoader.GetBootTimeNano();
        long after = Shim.kshim_boot_time_ns();
        Check(before <= now && now <= after, "GetBootTimeNano: the boot-time clock",
              before + " <= " + now + " <= " + after);
    }

    static void Vsync()
    {
        long first = 5000000000L;
        long second = first + 16600000L;
        long third = second + 30000000L;  // a skipped vsync: no period from it
        Shim.kshim_set_vsync_stamps(new[] { first, second, third }, 3);

        VsyncData a = KavroXRLoader.getVsyncData();
        Equal(1000000000.0 / 60.0, a.vsyncPeriodNs, "getVsyncData: the default period first");
        Equal((double)first, a.vsyncTimestampNs, "getVsyncData: the runtime's time stamp");
        Equal(0UL, a.reserved, "getVsyncData: reserved stays zero");
        VsyncData b = KavroXRLoader.getVsyncData();
        Equal(16600000.0, b.vsyncPeriodNs, "getVsyncData: the measured period");
        Equal((double)second, b.vsyncTimestampNs, "getVsyncData: the next time stamp");
        VsyncData c = KavroXRLoader.getVsyncData();
        Equal(16600000.0, c.vsyncPeriodNs, "getVsyncData: a long gap keeps the period");
        Equal((double)third, c.vsyncTimestampNs, "getVsyncData: the time stamp after a long gap");
    }

    delegate void BufferGetter(IntPtr buffer, int hand, int second);
    delegate void ArrayGetter(float[] buffer, int hand, int second);

    sealed class Buffered
    {
        public string Name;
        public bool HasHand = true;
        public bool HasSecond;
        public BufferGetter Raw;
        public ArrayGetter Array;
    }

    // Both forms of a buffer getter hand the caller's storage to the runtime,
    // which writes the slot index, the hand index and the second value there.
    static void CheckBufferGetters(Buffered[] getters)
    {
        foreach (Buffered getter in getters)
        {
            int slot = Shim.Slot(getter.Name);
            Shim.kshim_set_buffer_marker(slot);
            float hand = getter.HasHand ? 1f : -1f;
            float second = getter.HasSecond ? 5f : 0f;

            float[] array = { 99f, 99f, 99f, 99f };
            getter.Array(array, 1, 5);
            SamePose(new[] { slot, hand, second, 99f }, array, getter.Name + ": fills a float[]");

            IntPtr raw = Marshal.AllocHGlobal(4 * sizeof(float));
            try
            {
                Marshal.Copy(new[] { 99f, 99f, 99f, 99f }, 0, raw, 4);
                getter.Raw(raw, 1, 5);
                var copied = new float[4];
                Marshal.Copy(raw, copied, 0, 4);
                SamePose(new[] { slot, hand, second, 99f }, copied, getter.Name + ": fills native memory");
            }
            finally
            {
                Marshal.FreeHGlobal(raw);
            }
        }
    }

    static void GestureTracking()
    {
        KavroXRLoader.openGestureTracker();
        Equal(1, Shim.kshim_count_calls(Shim.Slot("openGestureTracker")), "openGestureTracker: reaches the runtime");
        KavroXRLoader.closeGestureTracker();
        Equal(1, Shim.kshim_count_calls(Shim.Slot("closeGestureTracker")), "closeGestureTracker: reaches the runtime");

        Shim.kshim_set_int(Shim.Slot("getTrackingHandNum"), 2);
        Equal(2, KavroXRLoader.getTrackingHandNum(), "getTrackingHandNum: the runtime's count");
        Equal(1, Shim.kshim_count_calls(Shim.Slot("prepareTrackingHandNum")), "getTrackingHandNum: prepares first");

        var perHand = new[] {
            new { Name = "getTrackingHandLrHand", Get = (Func<int, int>)KavroXRLoader.getTrackingHandLrHand },
            new { Name = "getTrackingHandOrientation", Get = (Func<int, int>)KavroXRLoader.getTrackingHandOrientation },
            new { Name = "getTrackingGestureType", Get = (Func<int, int>)KavroXRLoader.getTrackingGestureType },
            new { Name = "getTrackingHandCombineGestureType", Get = (Func<int, int>)KavroXRLoader.getTrackingHandCombineGestureType },
            new { Name = "getTrackingHandPinchState", Get = (Func<int, int>)KavroXRLoader.getTrackingHandPinchState },
        };
        foreach (var getter in perHand)
        {
            int slot = Shim.Slot(getter.Name);
            Shim.kshim_set_hand_answer(slot);
            Equal(1000 + 10 * slot + 1, getter.Get(1), getter.Name + ": the runtime's answer for hand 1");
        }
        Shim.kshim_set_hand_answer(Shim.Slot("getTrackingHandPinchDistance"));
        Equal(1.5f, KavroXRLoader.getTrackingHandPinchDistance(1), "getTrackingHandPinchDistance: the runtime's float");
        Shim.kshim_set_int(Shim.Slot("getTrackingHandVertsNum"), 778);
        Equal(778, KavroXRLoader.getTrackingHandVertsNum(), "getTrackingHandVertsNum: the runtime's count");
        Shim.kshim_set_int(Shim.Slot("getTrackingHandSkeletonNum"), 21);
        Equal(21, KavroXRLoader.getTrackingHandSkeletonNum(), "getTrackingHandSkeletonNum: the runtime's count");

        CheckBufferGetters(new[] {
            new Buffered { Name = "getTrackingHandVertsNDC", Raw = (b, h, s) => KavroXRLoader.getTrackingHandVertsNDC(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandVertsNDC(b, h) },
            new Buffered { Name = "getTrackingHandVertsCAM", Raw = (b, h, s) => KavroXRLoader.getTrackingHandVertsCAM(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandVertsCAM(b, h) },
            new Buffered { Name = "getTrackingHandSkeletonNDC", Raw = (b, h, s) => KavroXRLoader.getTrackingHandSkeletonNDC(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandSkeletonNDC(b, h) },
            new Buffered { Name = "getTrackingHandSkeletonCAM", Raw = (b, h, s) => KavroXRLoader.getTrackingHandSkeletonCAM(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandSkeletonCAM(b, h) },
            new Buffered { Name = "getTrackingHandRootRotation", Raw = (b, h, s) => KavroXRLoader.getTrackingHandRootRotation(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandRootRotation(b, h) },
            new Buffered { Name = "getTrackingHandRootRotationEuler", Raw = (b, h, s) => KavroXRLoader.getTrackingHandRootRotationEuler(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandRootRotationEuler(b, h) },
            new Buffered { Name = "getTrackingHandRootRotationAxisCAM", Raw = (b, h, s) => KavroXRLoader.getTrackingHandRootRotationAxisCAM(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandRootRotationAxisCAM(b, h) },
            new Buffered { Name = "getTrackingHandStableAnchorPoint", Raw = (b, h, s) => KavroXRLoader.getTrackingHandStableAnchorPoint(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandStableAnchorPoint(b, h) },
            new Buffered { Name = "getTrackingHandSkeletonRotationAll", HasSecond = true, Raw = KavroXRLoader.getTrackingHandSkeletonRotationAll, Array = KavroXRLoader.getTrackingHandSkeletonRotationAll },
            new Buffered { Name = "getTrackingHandVertsCAM_GLAxis", Raw = (b, h, s) => KavroXRLoader.getTrackingHandVertsCAM_GLAxis(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandVertsCAM_GLAxis(b, h) },
            new Buffered { Name = "getTrackingHandSkeletonCAM_GLAxis", Raw = (b, h, s) => KavroXRLoader.getTrackingHandSkeletonCAM_GLAxis(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandSkeletonCAM_GLAxis(b, h) },
            new Buffered { Name = "getTrackingHandRootRotation_GLAxis", Raw = (b, h, s) => KavroXRLoader.getTrackingHandRootRotation_GLAxis(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandRootRotation_GLAxis(b, h) },
            new Buffered { Name = "getTrackingHandRootRotationEuler_GLAxis", Raw = (b, h, s) => KavroXRLoader.getTrackingHandRootRotationEuler_GLAxis(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandRootRotationEuler_GLAxis(b, h) },
            new Buffered { Name = "getTrackingHandRootRotationAxisCAM_GLAxis", Raw = (b, h, s) => KavroXRLoader.getTrackingHandRootRotationAxisCAM_GLAxis(b, h), Array = (b, h, s) => KavroXRLoader.getTrackingHandRootRotationAxisCAM_GLAxis(b, h) },
            new Buffered { Name = "getTrackingHandSkeletonRotationAll_GLAxis", HasSecond = true, Raw = KavroXRLoader.getTrackingHandSkeletonRotationAll_GLAxis, Array = KavroXRLoader.getTrackingHandSkeletonRotationAll_GLAxis },
        });

        // The two stubs never reach the runtime.
        float[] untouched = { 99f, 99f };
        KavroXRLoader.getTrackingHandVelocity(untouched, 0);
        IntPtr raw = Marshal.AllocHGlobal(8);
        Marshal.Copy(untouched, 0, raw, 2);
        KavroXRLoader.getTrackingHandVelocity(raw, 0);
        var copied = new float[2];
        Marshal.Copy(raw, copied, 0, 2);
        Marshal.FreeHGlobal(raw);
        SamePose(new[] { 99f, 99f, 99f, 99f }, new[] { untouched[0], untouched[1], copied[0], copied[1] },
                 "getTrackingHandVelocity: leaves both forms of buffer untouched");
        Equal(0L, KavroXRLoader.getFinishProcessTimeStamp(), "getFinishProcessTimeStamp: always 0");

        Shim.kshim_set_int(Shim.Slot("getCurrentFrameTimeStamp"), 0x7FFF000012345678);
        Equal(0x7FFF000012345678, KavroXRLoader.getCurrentFrameTimeStamp(), "getCurrentFrameTimeStamp: 64 bits");

        var setters = new[] {
            new { Name = "setUseDsp", Set = (Action<int>)KavroXRLoader.setUseDsp, Value = 5 },
            new { Name = "setUseFishEyeDistort", Set = (Action<int>)KavroXRLoader.setUseFishEyeDistort, Value = -6 },
            new { Name = "setMaxHandNum", Set = (Action<int>)KavroXRLoader.setMaxHandNum, Value = 2 },
        };
        foreach (var setter in setters)
        {
            setter.Set(setter.Value);
            Equal((long)setter.Value, Shim.kshim_arg_int(Shim.Slot(setter.Name), 0), setter.Name + ": the value reaches the runtime");
        }
        KavroXRLoader.setUseSkeletonAdjustor(4, -5);
        int adjustor = Shim.Slot("setUseSkeletonAdjustor");
        Check(Shim.kshim_arg_int(adjustor, 0) == 4 && Shim.kshim_arg_int(adjustor, 1) == -5,
              "setUseSkeletonAdjustor: both values in order");
        KavroXRLoader.setPinchSensitivity(0.125f, -3.5f);
        int pinch = Shim.Slot("setPinchSensitivity");
        Check(Shim.kshim_arg_float(pinch, 0) == 0.125 && Shim.kshim_arg_float(pinch, 1) == -3.5,
              "setPinchSensitivity: both floats in order");
        KavroXRLoader.setGestureLogLevel("verbose-Größe");
        Equal("verbose-Größe", Shim.ArgText(Shim.Slot("setGestureLogLevel"), 0), "setGestureLogLevel: the text as UTF-8");
    }

    static void ScreenParameters()
    {
        KavroXRLoader.setScreenParams(1920, 1080);
        int width, height;
        KavroXRLoader.getScreenParams(out width, out height);
        Check(width == 1920 && height == 1080, "setScreenParams: read back by getScreenParams, width first",
              width + "x" + height);
    }

    static void GlassInformation()
    {
        int usb = Shim.Slot("isUsbConnect");
        foreach (int answer in new[] { 1, 2, 0, 256 })
        {
            Shim.kshim_set_int(usb, answer);
            Equal(answer == 1, KavroXRLoader.isUsbConnect(), "isUsbConnect: runtime answer " + answer);
        }
        Shim.kshim_set_int(Shim.Slot("getGlassProductId"), 0x1234);
        Equal(0x1234, KavroXRLoader.getGlassProductId(), "getGlassProductId: the runtime's id");

        var texts = new[] {
            new { Name = "getGlassName", Get = (Func<IntPtr>)KavroXRLoader.getGlassName, Text = "Brille Ä1" },
            new { Name = "getGlassTypeId", Get = (Func<IntPtr>)KavroXRLoader.getGlassTypeId, Text = "type-7" },
            new { Name = "getGlassSeed", Get = (Func<IntPtr>)KavroXRLoader.getGlassSeed, Text = "seed-\u00e9" },
            new { Name = "getGlassSn", Get = (Func<IntPtr>)KavroXRLoader.getGlassSn, Text = "SN-0042" },
            new { Name = "getGlassFirmwareVersion", Get = (Func<IntPtr>)KavroXRLoader.getGlassFirmwareVersion, Text = "1.2.3" },
        };
        foreach (var getter in texts)
        {
            Shim.kshim_set_text(Shim.Slot(getter.Name), null, Shim.Utf8(getter.Text));
            Equal(getter.Text, KavroXRLoader.ReadText(getter.Get()), getter.Name + ": the runtime's text");
        }
        string longest = new string('n', 49);
        Shim.kshim_set_text(Shim.Slot("getGlassName"), null, Shim.Utf8(longest));
        Equal(longest, KavroXRLoader.ReadText(KavroXRLoader.getGlassName()), "getGlassName: 49 bytes come back whole");

        KavroXRLoader.setGlassBrightness(55);
        Equal(55L, Shim.kshim_arg_int(Shim.Slot("setGlassBrightness"), 0), "setGlassBrightness: the value reaches the runtime");
        Shim.kshim_set_int(Shim.Slot("getGlassBrightness"), 42);
        Equal(42, KavroXRLoader.getGlassBrightness(), "getGlassBrightness: the runtime's value");
    }

    static void CalibrationFile()
    {
        var text = new StringBuilder();
        while (text.Length < 2500) text.Append("cal:").Append(text.Length).Append(';');
        int slot = Shim.Slot("getConfigByName");
        Shim.kshim_set_text(slot, Shim.Utf8("ag_calib"), Shim.Utf8(text.ToString()));
        Equal(text.ToString(), KavroXRLoader.ReadText(KavroXRLoader.getGlassCalFile()), "getGlassCalFile: the whole text");
        Equal("ag_calib", Shim.ArgText(slot, 0), "getGlassCalFile: asks for the calibration key");
    }

    // Without a JVM the Java side answers nothing; the texts still cross.
    static void SdkProperties()
    {
        Equal("qvs", KavroXRLoader.ReadText(KavroXRLoader.getSDKType()), "getSDKType: qvs without Java");
        KavroXRLoader.setPropertiesValue("mode", "wörld");
        Equal(1, Shim.CountLog(Info, "loader_api", "setPropertiesValue-mode-wörld"), "setPropertiesValue: key and value as UTF-8");
        KavroXRLoader.setPropertiesValue(null, "v");
        Equal(1, Shim.CountLog(Info, "loader_api", "setPropertiesValue-(null)-v"), "setPropertiesValue: a null key crosses as null");
        Equal(IntPtr.Zero, KavroXRLoader.getPropertiesValue("mode"), "getPropertiesValue: null without Java");
        Equal(1, Shim.CountLog(Info, "loader_api", "getPropertiesValue-mode"), "getPropertiesValue: the key as UTF-8");
        Equal(IntPtr.Zero, KavroXRLoader.getPropertiesValue(null), "getPropertiesValue: null for a null key");
    }

    static void Camera()
    {
        KavroXRLoader.startCameraPreview();
        Equal(1, Shim.kshim_count_calls(Shim.Slot("startCameraPreview")), "startCameraPreview: reaches the runtime");
        KavroXRLoader.stopCameraPreview();
        Equal(1, Shim.kshim_count_calls(Shim.Slot("stopCameraPreview")), "stopCameraPreview: reaches the runtime");
        foreach (int answer in new[] { 1, 2, 0 })
        {
            Shim.kshim_set_int(Shim.Slot("isPreviewing"), answer);
            Equal(answer == 1, KavroXRLoader.isPreviewing(), "isPreviewing: runtime answer " + answer);
        }
        Shim.kshim_set_preview_dimen(1280, 720);
        var dimen = new PreviewDimen();
        KavroXRLoader.getPreviewDimen(ref dimen);
        Check(dimen.width == 1280 && dimen.height == 720, "getPreviewDimen: width, then height",
              dimen.width + "x" + dimen.height);

        CheckBufferGetters(new[] {
            new Buffered { Name = "getFocalLength", HasHand = false, Raw = (b, h, s) => KavroXRLoader.getFocalLength(b), Array = (b, h, s) => KavroXRLoader.getFocalLength(b) },
            new Buffered { Name = "getPrincipalPoint", HasHand = false, Raw = (b, h, s) => KavroXRLoader.getPrincipalPoint(b), Array = (b, h, s) => KavroXRLoader.getPrincipalPoint(b) },
            new Buffered { Name = "getImageDimensions", HasHand = false, Raw = (b, h, s) => KavroXRLoader.getImageDimensions(b), Array = (b, h, s) => KavroXRLoader.getImageDimensions(b) },
            new Buffered { Name = "getDistortion", HasHand = false, Raw = (b, h, s) => KavroXRLoader.getDistortion(b), Array = (b, h, s) => KavroXRLoader.getDistortion(b) },
            new Buffered { Name = "getCameraYPR", HasHand = false, Raw = (b, h, s) => KavroXRLoader.getCameraYPR(b), Array = (b, h, s) => KavroXRLoader.getCameraYPR(b) },
        });

        Shim.kshim_set_float(Shim.Slot("getUpForwardInfluencePow"), 0.75f);
        Equal(0.75f, KavroXRLoader.getUpForwardInfluencePow(), "getUpForwardInfluencePow: the runtime's float");

        // A white 2x2 NV21 picture becomes white ARGB, through both forms.
        byte[] white = { 255, 255, 255, 255, 128, 128 };
        byte[] argb = new byte[16];
        Equal(0, KavroXRLoader.nv21ToArgb(white, argb, 2, 2), "nv21ToArgb: converts arrays");
        Check(Array.TrueForAll(argb, v => v == 255), "nv21ToArgb: white pixels in the array");
        IntPtr source = Marshal.AllocHGlobal(white.Length);
        IntPtr target = Marshal.AllocHGlobal(16);
        try
        {
            Marshal.Copy(white, 0, source, white.Length);
            Equal(0, KavroXRLoader.nv21ToArgb(source, target, 2, 2), "nv21ToArgb: converts native memory");
            var converted = new byte[16];
            Marshal.Copy(target, converted, 0, 16);
            Check(Array.TrueForAll(converted, v => v == 255), "nv21ToArgb: white pixels in native memory");
        }
        finally
        {
            Marshal.FreeHGlobal(source);
            Marshal.FreeHGlobal(target);
        }
        byte[] spare = new byte[16];
        Equal(-1, KavroXRLoader.nv21ToArgb(white, spare, 0, 2), "nv21ToArgb: a zero width converts nothing");
        Check(Array.TrueForAll(spare, v => v == 0), "nv21ToArgb: a refused conversion writes nothing");
        // The array form refuses arrays that are too small before the library
        // could read or write past them (a 3x3 picture needs 16 NV21 bytes).
        foreach (var sizes in new[] { new[] { 5, 16, 2, 2 }, new[] { 6, 15, 2, 2 }, new[] { 15, 36, 3, 3 } })
        {
            bool refused = false;
            try
            {
                KavroXRLoader.nv21ToArgb(new byte[sizes[0]], new byte[sizes[1]], sizes[2], sizes[3]);
            }
            catch (ArgumentException)
            {
                refused = true;
            }
            Check(refused, "nv21ToArgb: refuses " + sizes[0] + " and " + sizes[1] + " bytes for " + sizes[2] + "x" + sizes[3]);
        }
        Equal(0, KavroXRLoader.nv21ToArgb(new byte[16], new byte[36], 3, 3), "nv21ToArgb: an odd 3x3 picture with room");
    }

    // ----------------------------------------------------------------------
    // Events. What the callbacks saw, with the thread they ran on.

    static readonly object seenLock = new object();
    static readonly List<string> seen = new List<string>();
    static bool offMainThread = true;

    static void Saw(string what)
    {
        lock (seenLock)
        {
            seen.Add(what);
            if (Thread.CurrentThread.ManagedThreadId == mainThread) offMainThread = false;
        }
    }

    static string TakeSeen()
    {
        lock (seenLock)
        {
            string all = string.Join(" ", seen.ToArray());
            seen.Clear();
            return all;
        }
    }

    static void OnUsb(bool connected) { Saw("usb:" + connected); }
    static void OnSensor(IntPtr a, IntPtr b, IntPtr c, IntPtr d)
    {
        Saw("sensor:" + a.ToInt64() + "," + b.ToInt64() + "," + c.ToInt64() + "," + d.ToInt64());
    }
    static void OnRotation(IntPtr a, IntPtr b, IntPtr c)
    {
        Saw("rotation:" + a.ToInt64() + "," + b.ToInt64() + "," + c.ToInt64());
    }

    // Every callback is created right here and referenced by nothing but the
    // binding; the collections between registration and events would free an
    // unheld delegate.
    static void Events()
    {
        KavroXRLoader.setOnUsbStatusUpdate(OnUsb);
        Collect();
        foreach (int status in new[] { 1, 0, 2 }) Equal(1, Shim.kshim_fire_usb(status), "setOnUsbStatusUpdate: handler registered");
        Equal("usb:True usb:False usb:False", TakeSeen(), "setOnUsbStatusUpdate: only status 1 is connected");
        KavroXRLoader.clearOnUsbStatusUpdate();
        Collect();
        Shim.kshim_fire_usb(1);
        Equal("", TakeSeen(), "clearOnUsbStatusUpdate: no events after clearing");

        int brightBase = 0;
        KavroXRLoader.setOnGlassBrightUpdate(b => Saw("bright:" + (b + brightBase)));  // a closure works too
        Collect();
        foreach (int value in new[] { 0, 255, -7, int.MinValue }) Shim.kshim_fire_bright(value);
        Equal("bright:0 bright:255 bright:-7 bright:" + int.MinValue, TakeSeen(),
              "setOnGlassBrightUpdate: values unchanged and in order");
        KavroXRLoader.clearOnGlassBrightUpdate();
        Equal(1, Shim.kshim_count_calls(Shim.Slot("clearOnGlassBrightUpdate")), "clearOnGlassBrightUpdate: unregisters with the runtime");
        Collect();
        Shim.kshim_fire_bright(9);
        Equal("", TakeSeen(), "clearOnGlassBrightUpdate: no events after clearing");

        KavroXRLoader.setOnSensorUpdate(OnSensor);
        KavroXRLoader.setOnRotationUpdate(OnRotation);
        Collect();
        Shim.kshim_fire_sensor(long.MinValue + 1, -1, 0, 0x1234);
        Equal("sensor:" + (long.MinValue + 1) + ",-1,0,4660", TakeSeen(), "setOnSensorUpdate: four 64-bit words in order");
        Shim.kshim_fire_rotation(-2, 0, long.MaxValue);
        Equal("rotation:-2,0," + long.MaxValue, TakeSeen(), "setOnRotationUpdate: three 64-bit words in order");
        KavroXRLoader.clearOnRotationUpdate();
        Collect();
        Shim.kshim_fire_rotation(1, 2, 3);
        Equal("", TakeSeen(), "clearOnRotationUpdate: no events after clearing");
        KavroXRLoader.clearOnSensorUpdate();
        Equal(1, Shim.kshim_count_calls(Shim.Slot("clearOnSensorUpdate")), "clearOnSensorUpdate: unregisters with the runtime");
        Collect();
        Shim.kshim_fire_sensor(1, 2, 3, 4);
        Equal("", TakeSeen(), "clearOnSensorUpdate: no events after clearing");

        Check(offMainThread, "events: callbacks ran on the runtime's threads");
    }

    static byte[] delivered;

    static void OnFrame(IntPtr data, uint size, int width, int height, long value)
    {
        var bytes = new byte[size];
        Marshal.Copy(data, bytes, 0, (int)size);
        lock (seenLock) delivered = bytes;
        Saw("frame:" + size + "," + width + "x" + height + "," + value);
    }

    static void CameraFrames()
    {
        byte[] frame = { 0, 1, 2, 3, 0x7F, 0x80, 0xFE, 0xFF };
        const long value = long.MinValue + 5;

        KavroXRLoader.setOnCameraDataUpdate(OnFrame, CameraDataType.Direct);
        Collect();
        Equal(1, Shim.kshim_fire_camera(frame, (uint)frame.Length, 4, 2, value), "setOnCameraDataUpdate: handler registered");
        Equal("frame:8,4x2," + value, TakeSeen(), "setOnCameraDataUpdate: size, width, height and value");
        Check(delivered != null && Convert.ToBase64String(delivered) == Convert.ToBase64String(frame),
              "setOnCameraDataUpdate: the runtime's frame bytes directly");
        KavroXRLoader.clearOnCameraDataUpdate();
        Collect();
        Shim.kshim_fire_camera(frame, (uint)frame.Length, 4, 2, value);
        Equal("", TakeSeen(), "clearOnCameraDataUpdate: no frames after clearing");

        // ARGB: the first frame prepares, the second arrives converted.
        byte[] white = { 255, 255, 255, 255, 128, 128 };
        KavroXRLoader.setOnCameraDataUpdate(OnFrame, CameraDataType.Argb);
        Collect();
        Shim.kshim_fire_camera(white, 6, 2, 2, 1);
        Shim.kshim_fire_camera(white, 6, 2, 2, 2);
        Equal("frame:16,2x2,2", TakeSeen(), "setOnCameraDataUpdate: ARGB frames after the first");
        Check(delivered != null && delivered.Length == 16 && Array.TrueForAll(delivered, v => v == 255),
              "setOnCameraDataUpdate: white ARGB pixels");
        KavroXRLoader.clearOnCameraDataUpdate();
        Check(offMainThread, "camera frames: callbacks ran on the runtime's threads");
    }

    // ----------------------------------------------------------------------

    [MethodImpl(MethodImplOptions.NoInlining)]
    static WeakReference RegisterUnheldUsbCallback()
    {
        // Capturing a local makes a new delegate (a lambda without captures
        // would be cached by the compiler and never collected).
        string tag = "unheld:";
        UsbStatusCallback callback = connected => Saw(tag + connected);
        KavroXRLoader.setOnUsbStatusUpdate(callback);
        return new WeakReference(callback);
    }

    // The binding holds a registered delegate, and lets it go when cleared.
    static void CallbackLifetime()
    {
        WeakReference held = RegisterUnheldUsbCallback();
        Collect();
        Check(held.IsAlive, "setOnUsbStatusUpdate: holds the delegate while registered");
        Shim.kshim_fire_usb(1);
        Equal("unheld:True", TakeSeen(), "setOnUsbStatusUpdate: the held delegate is called");
        KavroXRLoader.clearOnUsbStatusUpdate();
        Collect();
        Check(!held.IsAlive, "clearOnUsbStatusUpdate: releases the delegate");
    }

    // An exception in a callback goes to CallbackFailed, never back into the
    // library's frames.
    static void CallbackFailures()
    {
        var caught = new List<Exception>();
        Action<Exception> collect = e => { lock (caught) caught.Add(e); };
        KavroXRLoader.CallbackFailed += collect;
        KavroXRLoader.setOnUsbStatusUpdate(connected => { throw new InvalidOperationException("usb " + connected); });
        KavroXRLoader.setOnSensorUpdate((a, b, c, d) => { throw new InvalidOperationException("sensor"); });
        Equal(1, Shim.kshim_fire_usb(1), "CallbackFailed: the USB handler returns");
        Equal(1, Shim.kshim_fire_sensor(1, 2, 3, 4), "CallbackFailed: the sensor handler returns");
        lock (caught)
        {
            Check(caught.Count == 2 && caught[0].Message == "usb True" && caught[1].Message == "sensor",
                  "CallbackFailed: receives the callbacks' exceptions");
        }
        KavroXRLoader.CallbackFailed -= collect;

        // Without a handler, inside Unity, the exception goes to the log.
        UnityEngine.Debug.TakeMessages();
        Equal(1, Shim.kshim_fire_usb(0), "CallbackFailed: the USB handler returns without a handler");
        Equal("LogException: InvalidOperationException: usb False",
              string.Join("|", UnityEngine.Debug.TakeMessages()),
              "CallbackFailed: without a handler the exception goes to UnityEngine.Debug");
        KavroXRLoader.clearOnUsbStatusUpdate();
        KavroXRLoader.clearOnSensorUpdate();
    }

    // A runtime that cannot unregister keeps calling the library's handler,
    // which still calls the binding; the cleared callback is not called.
    static void ClearWithoutRuntimeSupport()
    {
        Shim.kshim_install_table_without(Shim.Slot("clearOnGlassBrightUpdate"));
        KavroXRLoader.setOnGlassBrightUpdate(b => Saw("late bright:" + b));
        KavroXRLoader.clearOnGlassBrightUpdate();
        Collect();
        Equal(1, Shim.kshim_fire_bright(9), "clearOnGlassBrightUpdate: the runtime still holds a handler");
        Equal("", TakeSeen(), "clearOnGlassBrightUpdate: the cleared callback is not called");

        Shim.kshim_install_table_without(Shim.Slot("clearOnSensorUpdate"));
        KavroXRLoader.setOnSensorUpdate((a, b, c, d) => Saw("late sensor"));
        KavroXRLoader.clearOnSensorUpdate();
        Collect();
        Equal(1, Shim.kshim_fire_sensor(1, 2, 3, 4), "clearOnSensorUpdate: the runtime still holds a handler");
        Equal("", TakeSeen(), "clearOnSensorUpdate: the cleared callback is not called");
    }

    // Every function the binding imports was exercised by a check above.
    static void Coverage()
    {
        var imported = new SortedSet<string>();
        foreach (MethodInfo method in Imports()) imported.Add(method.Name);
        Check(imported.Contains("getHeadPose") && imported.Contains("setOnUsbStatusUpdate"),
              "coverage: the binding's imports are visible", imported.Count + " found");
        foreach (string name in imported)
        {
            if (!exercised.Contains(name)) Check(false, "coverage: " + name + " was exercised");
        }
    }
}
