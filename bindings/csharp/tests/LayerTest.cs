// The Unity layer (KavroGlasses, KavroCamera, KavroAxes) against the real
// library under Mono, compiled as for an Android player. The shim plays the
// runtime as in the binding's test; UnityEngine is the stand-in.
//
// One process, one scenario: the library and the layer keep process-wide
// state, so the sections run in order and some rely on what ran before (the
// render pose is read before anything renders; the table is installed after
// the section that runs without one).
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;
using KavroXR;
using UnityEngine;
using static Checks;

static class LayerTest
{
    const long Stamp = 0x0123456789ABCDEF;
    static int mainThread;

    static int Main()
    {
        mainThread = Thread.CurrentThread.ManagedThreadId;
        Shim.kshim_capture_logs();

        Run("axes", Axes);
        Run("without a runtime", WithoutRuntime);
        Shim.kshim_create_surface();
        Shim.kshim_install_table();
        Run("clock", Clock);
        Run("poses", Poses);
        Run("glass information", GlassInformation);
        Run("initialisation", Initialisation);
        Run("events", Events);
        Run("event queue", EventQueue);
        Run("raw and layer registrations", Ownership);
        Run("camera", Camera);
        Run("frames without allocation", FramesWithoutAllocation);
        Run("session", Session);
        Run("shutdown", Shutdown);
        return Summary();
    }

    // ----------------------------------------------------------------------
    // Axes

    const float Half = 0.70710678f;  // sin and cos of 45 degrees

    static Vector3 V(float x, float y, float z) { return new Vector3(x, y, z); }

    // The Hamilton rotation of v by q, the same formula in either frame.
    static Vector3 Rotate(float qx, float qy, float qz, float qw, Vector3 v)
    {
        float tx = 2f * (qy * v.z - qz * v.y);
        float ty = 2f * (qz * v.x - qx * v.z);
        float tz = 2f * (qx * v.y - qy * v.x);
        return V(v.x + qw * tx + (qy * tz - qz * ty),
                 v.y + qw * ty + (qz * tx - qx * tz),
                 v.z + qw * tz + (qx * ty - qy * tx));
    }

    static Vector3 Rotate(Quaternion q, Vector3 v) { return Rotate(q.x, q.y, q.z, q.w, v); }
    static Vector3 Rotate(Quaternion4f q, Position3f p) { return Rotate(q.x, q.y, q.z, q.w, V(p.x, p.y, p.z)); }

    static bool Near(Vector3 a, Vector3 b)
    {
        return Math.Abs(a.x - b.x) < 1e-5f && Math.Abs(a.y - b.y) < 1e-5f && Math.Abs(a.z - b.z) < 1e-5f;
    }

    static bool Same(Quaternion a, Quaternion b)
    {
        return a.x.Equals(b.x) && a.y.Equals(b.y) && a.z.Equals(b.z) && a.w.Equals(b.w);
    }

    static bool Same(Pose a, Pose b)
    {
        return a.position.x.Equals(b.position.x) && a.position.y.Equals(b.position.y) &&
               a.position.z.Equals(b.position.z) && Same(a.rotation, b.rotation);
    }

    static string Show(Pose pose) { return pose.position + " " + pose.rotation; }

    static void Axes()
    {
        // A quarter turn about each of the runtime's axes, as Unity sees it:
        // the runtime's z points at the viewer, Unity's away.
        var turns = new[] {
            new { Axis = "x", Runtime = new Quaternion4f(Half, 0f, 0f, Half), Unity = new Quaternion(-Half, 0f, 0f, Half),
                  From = V(0f, 1f, 0f), To = V(0f, 0f, -1f) },   // up turns toward the viewer: back
            new { Axis = "y", Runtime = new Quaternion4f(0f, Half, 0f, Half), Unity = new Quaternion(0f, -Half, 0f, Half),
                  From = V(1f, 0f, 0f), To = V(0f, 0f, 1f) },    // right turns away from the viewer: forward
            new { Axis = "z", Runtime = new Quaternion4f(0f, 0f, Half, Half), Unity = new Quaternion(0f, 0f, Half, Half),
                  From = V(1f, 0f, 0f), To = V(0f, 1f, 0f) },    // right turns up
        };
        foreach (var turn in turns)
        {
            Pose pose = KavroAxes.ToUnity(new Position3f(0f, 0f, 0f), turn.Runtime);
            Check(Same(turn.Unity, pose.rotation), "ToUnity: a quarter turn about " + turn.Axis,
                  "expected " + turn.Unity + ", got " + pose.rotation);
            Vector3 turned = Rotate(pose.rotation, turn.From);
            Check(Near(turn.To, turned), "ToUnity: the quarter turn about " + turn.Axis + " takes " + turn.From + " to " + turn.To,
                  "got " + turned);
        }

        Pose moved = KavroAxes.ToUnity(new Position3f(1f, -2f, 3f), Quaternion4f.Identity);
        Check(Same(new Pose(V(1f, -2f, -3f), Quaternion.identity), moved), "ToUnity: a position changes the sign of z",
              Show(moved));

        // Turning in the runtime's frame and converting equals converting
        // and turning in Unity's, for turns about no particular axis.
        var rotations = new[] {
            new Quaternion4f(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f),
            new Quaternion4f(-0.5f, 0.5f, -0.5f, 0.5f),
            new Quaternion4f(0.8f, 0f, -0.6f, 0f),
        };
        var points = new[] { new Position3f(1f, 2f, 3f), new Position3f(-0.5f, 0f, 4f), new Position3f(0f, -7f, -1f) };
        foreach (Quaternion4f q in rotations)
        {
            foreach (Position3f p in points)
            {
                Vector3 runtimeTurned = Rotate(q, p);
                Vector3 turnedThenConverted =
                    KavroAxes.ToUnity(new Position3f(runtimeTurned.x, runtimeTurned.y, runtimeTurned.z),
                                      Quaternion4f.Identity).position;
                Pose converted = KavroAxes.ToUnity(p, q);
                Vector3 convertedThenTurned = Rotate(converted.rotation, converted.position);
                Check(Near(turnedThenConverted, convertedThenTurned),
                      "ToUnity: turning commutes with converting, q " + q.x + "," + q.y + "," + q.z + "," + q.w,
                      turnedThenConverted + " against " + convertedThenTurned);
            }
        }

        // There and back, bit for bit (signed zeros and extremes included).
        var poses = new[] {
            KavroAxes.ToUnity(new Position3f(1.5f, -2.25f, 1e-30f), new Quaternion4f(0.1f, -0.2f, 0.3f, 0.9f)),
            KavroAxes.ToUnity(new Position3f(-0f, 0f, float.MaxValue), new Quaternion4f(-0f, 0f, -1f, 0f)),
        };
        foreach (Pose pose in poses)
        {
            Position3f p;
            Quaternion4f q;
            KavroAxes.ToRuntime(pose, out p, out q);
            Pose back = KavroAxes.ToUnity(p, q);
            Check(Same(pose, back), "ToRuntime: undoes ToUnity", Show(pose) + " came back as " + Show(back));
        }
        var record = new RuntimePose { orientation = new Quaternion4f(0.5f, 0.5f, 0.5f, 0.5f), position = new Position3f(4f, 5f, 6f) };
        Check(Same(KavroAxes.ToUnity(record.position, record.orientation), KavroAxes.ToUnity(record)),
              "ToUnity: the record converts as its two parts");
    }

    // ----------------------------------------------------------------------

    static void WithoutRuntime()
    {
        Check(KavroGlasses.IsAvailable, "IsAvailable: the library is reachable");
        Pose pose;
        long stamp;
        Check(!KavroGlasses.TryGetRenderPose(out pose, out stamp), "TryGetRenderPose: nothing before the first render");
        Check(Same(Pose.identity, pose) && stamp == 0, "TryGetRenderPose: the identity and 0 before the first render",
              Show(pose) + " at " + stamp);
        Check(Same(Pose.identity, KavroGlasses.GetHeadPose(Stamp)), "GetHeadPose: the identity without a runtime");
        Check(Same(Pose.identity, KavroGlasses.GetPhonePose()), "GetPhonePose: the identity without a runtime");
        Equal(80, KavroGlasses.Brightness, "Brightness: 80 without a runtime");
        Equal(null, KavroGlasses.GlassName, "GlassName: null without a runtime");
        Equal(false, KavroGlasses.IsUsbConnected, "IsUsbConnected: false without a runtime");
        KavroGlasses.Initialize(IntPtr.Zero);  // without a Java VM the library only logs
        Equal("", string.Join("|", UnityEngine.Debug.TakeMessages()), "IsAvailable: nothing to report");
    }

    static void Clock()
    {
        long before = Shim.kshim_boot_time_ns();
        long now = KavroGlasses.BootTimeNs;
        long after = Shim.kshim_boot_time_ns();
        Check(before <= now && now <= after, "BootTimeNs: the boot-time clock", before + " <= " + now + " <= " + after);
    }

    static float[] Flat(Quaternion4f q, Position3f p) { return new[] { q.x, q.y, q.z, q.w, p.x, p.y, p.z }; }

    static void Poses()
    {
        var q = new Quaternion4f(0.1f, -0.2f, 0.3f, 0.9f);
        var p = new Position3f(1.5f, -2.5f, 3.25f);
        Pose expected = KavroAxes.ToUnity(p, q);

        int head = Shim.Slot("getHeadPose");
        Shim.kshim_set_pose(head, Flat(q, p));
        long displayTime = KavroGlasses.BootTimeNs + 20000000;
        Pose got = KavroGlasses.GetHeadPose(displayTime);
        Check(Same(expected, got), "GetHeadPose: the runtime's pose in Unity's axes", Show(got));
        Equal(displayTime, Shim.kshim_arg_int(head, 0), "GetHeadPose: the display time reaches the runtime");

        // The XR plug-in fetches the render pose; scripts read it back.
        Position3f rp;
        Quaternion4f rq;
        KavroXRLoader.getHeadPoseWithFlag(1, Stamp, out rp, out rq);
        Pose render;
        long stamp;
        Check(KavroGlasses.TryGetRenderPose(out render, out stamp), "TryGetRenderPose: a pose once rendered");
        Check(Same(expected, render) && stamp == Stamp, "TryGetRenderPose: the render pose in Unity's axes and its time",
              Show(render) + " at " + stamp);
        Check(KavroGlasses.TryGetRenderPose(out render) && Same(expected, render), "TryGetRenderPose: the short form");

        var phoneQ = new Quaternion4f(0f, 0.6f, 0f, 0.8f);
        var phoneP = new Position3f(-1f, 0.5f, -2f);
        Shim.kshim_set_pose(Shim.Slot("getPhonePose"), Flat(phoneQ, phoneP));
        got = KavroGlasses.GetPhonePose();
        Check(Same(KavroAxes.ToUnity(phoneP, phoneQ), got), "GetPhonePose: the runtime's pose in Unity's axes", Show(got));

        var calls = new[] {
            new { Call = (Action)KavroGlasses.OpenHeadTracker, Slot = "openHeadTracker", Arg = -1L },
            new { Call = (Action)KavroGlasses.CloseHeadTracker, Slot = "closeHeadTracker", Arg = -1L },
            new { Call = (Action)KavroGlasses.RecenterHead, Slot = "recenterHeadPose", Arg = 1L },
            new { Call = (Action)KavroGlasses.OpenPhoneTracker, Slot = "openPhoneTracker", Arg = -1L },
            new { Call = (Action)KavroGlasses.ClosePhoneTracker, Slot = "closePhoneTracker", Arg = -1L },
            new { Call = (Action)KavroGlasses.RecenterPhone, Slot = "recenterPhonePose", Arg = 1L },
        };
        foreach (var call in calls)
        {
            int slot = Shim.Slot(call.Slot);
            int before = Shim.kshim_count_calls(slot);
            call.Call();
            Equal(before + 1, Shim.kshim_count_calls(slot), call.Slot + ": reached through the layer");
            if (call.Arg >= 0) Equal(call.Arg, Shim.kshim_arg_int(slot, 0), call.Slot + ": the argument");
        }
    }

    static void GlassInformation()
    {
        var texts = new[] {
            new { Slot = "getGlassName", Get = (Func<string>)(() => KavroGlasses.GlassName), Text = "Brille Ä1" },
            new { Slot = "getGlassTypeId", Get = (Func<string>)(() => KavroGlasses.GlassTypeId), Text = "type-7" },
            new { Slot = "getGlassSeed", Get = (Func<string>)(() => KavroGlasses.GlassSeed), Text = "seed-é" },
            new { Slot = "getGlassSn", Get = (Func<string>)(() => KavroGlasses.GlassSerialNumber), Text = "SN-0042" },
            new { Slot = "getGlassFirmwareVersion", Get = (Func<string>)(() => KavroGlasses.GlassFirmwareVersion), Text = "1.2.3" },
        };
        foreach (var text in texts)
        {
            Shim.kshim_set_text(Shim.Slot(text.Slot), null, Shim.Utf8(text.Text));
            Equal(text.Text, text.Get(), text.Slot + ": a string through the layer");
        }
        int usb = Shim.Slot("isUsbConnect");
        foreach (int answer in new[] { 1, 2 })
        {
            Shim.kshim_set_int(usb, answer);
            Equal(answer == 1, KavroGlasses.IsUsbConnected, "IsUsbConnected: runtime answer " + answer);
        }
        Shim.kshim_set_int(Shim.Slot("getGlassProductId"), 0x1234);
        Equal(0x1234, KavroGlasses.GlassProductId, "GlassProductId: the runtime's id");
        Shim.kshim_set_int(Shim.Slot("getGlassBrightness"), 42);
        Equal(42, KavroGlasses.Brightness, "Brightness: the runtime's value");
        KavroGlasses.Brightness = 55;
        Equal(55L, Shim.kshim_arg_int(Shim.Slot("setGlassBrightness"), 0), "Brightness: a value set reaches the runtime");
        Equal("qvs", KavroGlasses.SdkType, "SdkType: qvs without Java");
        Equal(null, KavroGlasses.GetProperty("mode"), "GetProperty: null without Java");
        KavroGlasses.SetProperty("mode", "wörld");
        Equal(1, Shim.CountLog(4, "loader_api", "setPropertiesValue-mode-wörld"), "SetProperty: key and value reach the library");
    }

    // ----------------------------------------------------------------------
    // Events

    static readonly object seenLock = new object();
    static readonly List<string> seen = new List<string>();
    static int onMainThread;
    static int offMainThread;

    static void Saw(string what)
    {
        lock (seenLock) seen.Add(what);
        if (Thread.CurrentThread.ManagedThreadId == mainThread)
            Interlocked.Increment(ref onMainThread);
        else
            Interlocked.Increment(ref offMainThread);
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

    static void ResetThreads()
    {
        Interlocked.Exchange(ref onMainThread, 0);
        Interlocked.Exchange(ref offMainThread, 0);
    }

    // A handler that only the layer references: a new delegate each call
    // (it captures a local), returned weakly.
    [MethodImpl(MethodImplOptions.NoInlining)]
    static WeakReference SubscribeUnheldUsb()
    {
        string tag = "usb:";
        Action<bool> handler = connected => Saw(tag + connected);
        KavroGlasses.UsbStatusChanged += handler;
        return new WeakReference(handler);
    }

    // Runs body on a thread of its own and gives up after a few seconds: a
    // deadlock ends the test instead of hanging it.
    static void WithinSeconds(string label, Action body)
    {
        var worker = new Thread(() => body());
        worker.Start();
        if (worker.Join(TimeSpan.FromSeconds(10))) return;
        Check(false, label, "still running after 10 s");
        int status = Summary();
        Console.Out.Flush();
        Shim.kshim_exit_now(status);
    }

    static void Initialisation()
    {
        // Without a Java VM the library stops at its check of the VM, which
        // it logs: one line per initialisation it runs.
        const string vmLine = "[../../../../unity/android/unity_jni : 69] Argument vm was passed as a nullptr.";
        int before = Shim.CountLog(6, "CardboardSDK", vmLine);
        Check(!KavroGlasses.IsInitialized, "Initialize: a null context does not count");
        // The stand-in has no Java VM: the activity's context cannot be had,
        // and a later call may try again.
        bool threw = false;
        try
        {
            KavroGlasses.Initialize();
        }
        catch (NotSupportedException)
        {
            threw = true;
        }
        Check(threw && !KavroGlasses.IsInitialized, "Initialize: a failure to reach the context does not count");
        KavroGlasses.Initialize(new IntPtr(0x10));
        Equal(before + 1, Shim.CountLog(6, "CardboardSDK", vmLine), "Initialize: the library initialises");
        UnityEngine.Debug.TakeMessages();
        KavroGlasses.Initialize(new IntPtr(0x10));
        Equal(before + 1, Shim.CountLog(6, "CardboardSDK", vmLine), "Initialize: once per process");
        string[] messages = UnityEngine.Debug.TakeMessages();
        Check(messages.Length == 1 && messages[0].StartsWith("LogWarning: KavroXR: KavroGlasses.Initialize was called again"),
              "Initialize: a second call says it did nothing", string.Join("|", messages));
        Check(KavroGlasses.IsInitialized, "IsInitialized: after Initialize");
    }

    static void Events()
    {
        Check(KavroGlasses.QueueEvents, "QueueEvents: on by default");
        UnityEngine.Debug.TakeMessages();
        // Rotation arrives with the sensor registration, which subscribing
        // to rotation alone makes.
        Equal(0, Shim.kshim_fire_rotation(1, 2, 3), "RotationUpdated: nothing registered before a subscription");
        Action<RotationSample> onRotation = r => Saw("rotation:" + r.Word0 + "," + r.Word1 + "," + r.Word2);
        KavroGlasses.RotationUpdated += onRotation;
        string[] messages = UnityEngine.Debug.TakeMessages();
        Check(messages.Length == 1 &&
                  messages[0].StartsWith("LogWarning: KavroXR: the glasses' events wait for KavroGlasses.DispatchEvents"),
              "RotationUpdated: a subscription without a dispatcher says the events wait", string.Join("|", messages));
        Shim.kshim_fire_rotation(5, 6, 7);
        Equal("", TakeSeen(), "QueueEvents: on by default, nothing raised on the runtime's threads");
        KavroGlasses.DispatchEvents();
        Equal("rotation:5,6,7", TakeSeen(), "DispatchEvents: raises the events of the default queue");
        KavroGlasses.QueueEvents = false;
        Collect();
        Equal(1, Shim.kshim_fire_rotation(-2, 0, long.MaxValue), "RotationUpdated: registered with the sensor events");
        Equal("rotation:-2,0," + long.MaxValue, TakeSeen(), "RotationUpdated: three words in order");
        Shim.kshim_fire_sensor(1, 2, 3, 4);
        Equal("", TakeSeen(), "SensorUpdated: sensor events without a subscriber reach nobody");

        ResetThreads();
        WeakReference held = SubscribeUnheldUsb();
        Collect();
        Check(held.IsAlive, "UsbStatusChanged: the layer holds its subscribers");
        foreach (int status in new[] { 1, 0, 2 })
        {
            Shim.kshim_fire_usb(status);
            Collect();
        }
        Equal("usb:True usb:False usb:False", TakeSeen(), "UsbStatusChanged: connected only for status 1");

        Action<SensorSample> onSensor = s => Saw("sensor:" + s.Word0 + "," + s.Word1 + "," + s.Word2 + "," + s.Word3);
        KavroGlasses.SensorUpdated += onSensor;
        Collect();
        Shim.kshim_fire_sensor(long.MinValue + 1, -1, 0, 0x1234);
        Equal("sensor:" + (long.MinValue + 1) + ",-1,0,4660", TakeSeen(), "SensorUpdated: four words in order");

        // Two subscribers, one of which leaves from inside its own call.
        Action<int> first = b => Saw("first:" + b);
        Action<int> leaving = null;
        leaving = b => { Saw("leaving:" + b); KavroGlasses.BrightnessChanged -= leaving; };
        KavroGlasses.BrightnessChanged += first;
        KavroGlasses.BrightnessChanged += leaving;
        Collect();
        WithinSeconds("BrightnessChanged: a handler leaves from inside its call",
                      () => { Shim.kshim_fire_bright(7); Shim.kshim_fire_bright(8); });
        Equal("first:7 leaving:7 first:8", TakeSeen(), "BrightnessChanged: both subscribers, then the one left");
        KavroGlasses.BrightnessChanged -= first;
        Shim.kshim_fire_bright(9);
        Equal("", TakeSeen(), "BrightnessChanged: nobody after unsubscribing");
        Check(Volatile.Read(ref onMainThread) == 0 && Volatile.Read(ref offMainThread) > 0,
              "UsbStatusChanged: events raised on the runtime's threads");

        // A throwing handler is reported through UnityEngine.Debug.
        Action<int> throwing = b => { throw new InvalidOperationException("bright " + b); };
        KavroGlasses.BrightnessChanged += throwing;
        UnityEngine.Debug.TakeMessages();
        Equal(1, Shim.kshim_fire_bright(3), "BrightnessChanged: the runtime's call returns past a throwing handler");
        Equal("LogException: InvalidOperationException: bright 3", string.Join("|", UnityEngine.Debug.TakeMessages()),
              "BrightnessChanged: the exception goes to UnityEngine.Debug");
        KavroGlasses.BrightnessChanged -= throwing;

        KavroGlasses.RotationUpdated -= onRotation;
        KavroGlasses.SensorUpdated -= onSensor;
    }

    static long sensorSum;
    static void AddSensor(SensorSample sample) { sensorSum += sample.Word0; }

    static void EventQueue()
    {
        KavroGlasses.QueueEvents = true;
        ResetThreads();
        Action<bool> onUsb = c => Saw("usb:" + c);
        Action<int> onBright = b => Saw("bright:" + b);
        Action<SensorSample> onSensor = s => Saw("sensor:" + s.Word0);
        Action<RotationSample> onRotation = r => Saw("rotation:" + r.Word2);
        KavroGlasses.UsbStatusChanged += onUsb;
        KavroGlasses.BrightnessChanged += onBright;
        KavroGlasses.SensorUpdated += onSensor;
        KavroGlasses.RotationUpdated += onRotation;
        TakeSeen();

        Shim.kshim_fire_usb(1);
        Collect();
        Shim.kshim_fire_bright(7);
        Collect();
        Shim.kshim_fire_sensor(11, 0, 0, 0);
        Collect();
        Shim.kshim_fire_rotation(0, 0, 13);
        Equal("", TakeSeen(), "QueueEvents: nothing raised before DispatchEvents");
        Equal(4, KavroGlasses.DispatchEvents(), "DispatchEvents: every queued event, once for all its subscribers");
        // The unheld USB subscriber of the previous section is still there.
        Equal("usb:True usb:True bright:7 sensor:11 rotation:13", TakeSeen(), "DispatchEvents: in the order they came");
        Check(Volatile.Read(ref offMainThread) == 0 && Volatile.Read(ref onMainThread) == 5,
              "DispatchEvents: raised on the thread that dispatches");
        Equal(0, KavroGlasses.DispatchEvents(), "DispatchEvents: an empty queue");

        // A throwing handler does not keep the events after it.
        Action<int> throwing = b => { throw new InvalidOperationException("queued " + b); };
        KavroGlasses.BrightnessChanged += throwing;
        Shim.kshim_fire_bright(1);
        Shim.kshim_fire_sensor(12, 0, 0, 0);
        UnityEngine.Debug.TakeMessages();
        Equal(2, KavroGlasses.DispatchEvents(), "DispatchEvents: goes on past a throwing handler");
        Equal("bright:1 sensor:12", TakeSeen(), "DispatchEvents: the next event follows a throwing handler");
        Equal("LogException: InvalidOperationException: queued 1", string.Join("|", UnityEngine.Debug.TakeMessages()),
              "DispatchEvents: the exception goes to UnityEngine.Debug");
        KavroGlasses.BrightnessChanged -= throwing;

        // A full queue drops its oldest events, and says so once.
        KavroGlasses.SensorUpdated -= onSensor;
        KavroGlasses.SensorUpdated += AddSensor;
        const int extra = 10;
        int total = KavroGlasses.EventQueueCapacity + extra;
        Shim.kshim_fire_sensor_series(total, 1000, null);
        sensorSum = 0;
        Equal(KavroGlasses.EventQueueCapacity, KavroGlasses.DispatchEvents(), "DispatchEvents: a full queue's events");
        long expected = 0;
        for (int i = extra; i < total; i++) expected += 1000 + i;
        Equal(expected, sensorSum, "QueueEvents: the oldest events give way");
        Equal((long)extra, KavroGlasses.DroppedEventCount, "DroppedEventCount: the events dropped");
        Shim.kshim_fire_sensor_series(total, 0, null);
        KavroGlasses.DispatchEvents();
        string[] messages = UnityEngine.Debug.TakeMessages();
        Check(messages.Length == 1 && messages[0].StartsWith("LogWarning: KavroXR: events were dropped"),
              "DispatchEvents: a full queue is reported once", string.Join("|", messages));

        // No flood of sensor events pushes a USB change out, and the
        // brightness arrives as its latest value.
        long droppedBefore = KavroGlasses.DroppedEventCount;
        Shim.kshim_fire_usb(0);
        Shim.kshim_fire_bright(21);
        Shim.kshim_fire_sensor_series(total, 0, null);
        Shim.kshim_fire_bright(22);
        Shim.kshim_fire_usb(1);
        Shim.kshim_fire_bright(23);
        TakeSeen();
        Equal(KavroGlasses.EventQueueCapacity + 3, KavroGlasses.DispatchEvents(),
              "DispatchEvents: two USB changes, one brightness and a full ring of sensor events");
        // The unheld USB subscriber of the events section sees them too.
        Equal("usb:False usb:False usb:True usb:True bright:23", TakeSeen(),
              "UsbStatusChanged: every change, in order, past a flood of sensor events");
        Equal(droppedBefore + extra, KavroGlasses.DroppedEventCount, "DroppedEventCount: only sensor events dropped");

        // Queueing and dispatching allocate nothing per event.
        const int series = 200;
        long[] allocated = new long[series];
        Shim.SeriesProbe probe = i => allocated[i] = GC.GetAllocatedBytesForCurrentThread();
        Shim.kshim_fire_sensor_series(series, 0, probe);
        Equal(0L, allocated[series - 1] - allocated[1], "QueueEvents: no allocation per queued event");
        KavroGlasses.DispatchEvents();  // the first dispatch may prepare
        Shim.kshim_fire_sensor_series(series, 0, null);
        long before = GC.GetAllocatedBytesForCurrentThread();
        int raised = KavroGlasses.DispatchEvents();
        long after = GC.GetAllocatedBytesForCurrentThread();
        Equal(series, raised, "DispatchEvents: the series");
        Equal(0L, after - before, "DispatchEvents: no allocation per event");

        KavroGlasses.SensorUpdated -= AddSensor;
        KavroGlasses.UsbStatusChanged -= onUsb;
        KavroGlasses.BrightnessChanged -= onBright;
        KavroGlasses.RotationUpdated -= onRotation;
        KavroGlasses.QueueEvents = false;
        KavroGlasses.DispatchEvents();
        TakeSeen();
        GC.KeepAlive(probe);
    }

    // ----------------------------------------------------------------------
    // Camera

    // A width x height NV21 picture of one colour (Y, U, V).
    static byte[] Nv21(int width, int height, byte y, byte u, byte v)
    {
        var frame = new byte[width * height * 3 / 2];
        for (int i = 0; i < width * height; i++) frame[i] = y;
        for (int i = width * height; i + 1 < frame.Length; i += 2)
        {
            frame[i] = v;
            frame[i + 1] = u;
        }
        return frame;
    }

    static bool Close(int expected, byte actual) { return Math.Abs(expected - actual) <= 3; }

    static void Camera()
    {
        Texture2D texture = null;
        CameraFrameInfo info;
        Check(!KavroCamera.TryGetLatestFrame(out info), "TryGetLatestFrame: no frame before the preview");
        Check(!KavroCamera.UpdateTexture(ref texture) && texture == null, "UpdateTexture: nothing before a frame");

        int start = Shim.Slot("startCameraPreview");
        KavroCamera.StartPreview();
        Equal(1, Shim.kshim_count_calls(start), "StartPreview: starts the runtime's preview");
        Shim.kshim_set_int(Shim.Slot("isPreviewing"), 1);
        Equal(true, KavroCamera.IsPreviewing, "IsPreviewing: the runtime's answer");

        // Pure red (BT.601): the library's ARGB is B, G, R, A in memory.
        byte[] red = Nv21(2, 2, 81, 90, 240);
        Collect();
        Shim.kshim_fire_camera(red, (uint)red.Length, 2, 2, 1);
        Check(!KavroCamera.TryGetLatestFrame(out info), "StartPreview: the first ARGB frame only prepares");
        Shim.kshim_fire_camera(red, (uint)red.Length, 2, 2, -5);
        Check(KavroCamera.TryGetLatestFrame(out info), "TryGetLatestFrame: a frame after the second");
        Check(info.Width == 2 && info.Height == 2 && info.Size == 16 && info.Form == CameraDataType.Argb &&
              info.Value == -5 && info.Sequence == 1,
              "TryGetLatestFrame: size, form, value and number",
              info.Width + "x" + info.Height + " " + info.Size + " " + info.Form + " " + info.Value + " #" + info.Sequence);
        var bytes = new byte[20];
        Equal(16, KavroCamera.CopyLatestFrame(bytes), "CopyLatestFrame: the frame's bytes");
        Check(Close(0, bytes[0]) && Close(0, bytes[1]) && Close(255, bytes[2]) && bytes[3] == 255,
              "CopyLatestFrame: red as B, G, R, A", bytes[0] + "," + bytes[1] + "," + bytes[2] + "," + bytes[3]);
        bool refused = false;
        try
        {
            KavroCamera.CopyLatestFrame(new byte[15]);
        }
        catch (ArgumentException)
        {
            refused = true;
        }
        Check(refused, "CopyLatestFrame: refuses an array smaller than the frame");

        Check(KavroCamera.UpdateTexture(ref texture), "UpdateTexture: a texture for the frame");
        Check(texture != null && texture.width == 2 && texture.height == 2 && texture.format == TextureFormat.BGRA32,
              "UpdateTexture: BGRA32 of the frame's size");
        Check(texture != null && Convert.ToBase64String(texture.GetRawTextureData()) == Convert.ToBase64String(bytes, 0, 16),
              "UpdateTexture: the frame's pixels");
        Check(!KavroCamera.UpdateTexture(ref texture), "UpdateTexture: nothing new without a new frame");

        // Starting again with frames of another size makes a new texture.
        KavroCamera.StartPreview(CameraDataType.Argb);
        byte[] wide = Nv21(4, 2, 235, 128, 128);
        Shim.kshim_fire_camera(wide, (uint)wide.Length, 4, 2, 1);
        Shim.kshim_fire_camera(wide, (uint)wide.Length, 4, 2, 2);
        Texture2D first = texture;
        Check(KavroCamera.UpdateTexture(ref texture) && texture.width == 4 && texture.height == 2,
              "UpdateTexture: a new texture for a new size");
        Check(first == null && texture != null, "UpdateTexture: the texture replaced is destroyed");

        // Direct frames are the runtime's bytes, from the first on; they are
        // no texture.
        KavroCamera.StartPreview(CameraDataType.Direct);
        byte[] direct = { 0, 1, 2, 3, 0x7F, 0x80, 0xFE, 0xFF, 9, 10, 11, 12 };
        Shim.kshim_fire_camera(direct, (uint)direct.Length, 4, 2, 7);
        Check(KavroCamera.TryGetLatestFrame(out info) && info.Form == CameraDataType.Direct && info.Size == 12,
              "StartPreview: direct frames from the first");
        var copy = new byte[12];
        KavroCamera.CopyLatestFrame(copy);
        Equal(Convert.ToBase64String(direct), Convert.ToBase64String(copy), "CopyLatestFrame: the runtime's bytes");
        UnityEngine.Debug.TakeMessages();
        Check(!KavroCamera.UpdateTexture(ref texture), "UpdateTexture: refuses a frame that is not ARGB");
        string[] messages = UnityEngine.Debug.TakeMessages();
        Check(messages.Length == 1 && messages[0].StartsWith("LogError: KavroXR: UpdateTexture takes ARGB frames"),
              "UpdateTexture: says why it refuses", string.Join("|", messages));

        int stop = Shim.Slot("stopCameraPreview");
        KavroCamera.StopPreview();
        Equal(1, Shim.kshim_count_calls(stop), "StopPreview: stops the runtime's preview");
        long received = KavroCamera.FramesReceived;
        Shim.kshim_fire_camera(direct, (uint)direct.Length, 4, 2, 8);
        Equal(received, KavroCamera.FramesReceived, "StopPreview: no frames after stopping");
        KavroCamera.StopPreview();
        Equal(1, Shim.kshim_count_calls(stop), "StopPreview: stopping twice stops once");
    }

    static void FramesWithoutAllocation()
    {
        const int width = 64, height = 48, count = 100;
        byte[] frame = Nv21(width, height, 81, 90, 240);
        KavroCamera.StartPreview(CameraDataType.Argb);
        long received = KavroCamera.FramesReceived;

        // On the camera thread: frame 0 prepares, frame 1 is the first
        // delivered (the layer sizes its buffers), the rest allocate nothing.
        long[] allocated = new long[count];
        Shim.SeriesProbe probe = i => allocated[i] = GC.GetAllocatedBytesForCurrentThread();
        Shim.kshim_fire_camera_series(frame, (uint)frame.Length, width, height, count, probe);
        Equal(received + count - 1, KavroCamera.FramesReceived, "frames: every frame after the first arrives");
        Equal(0L, allocated[count - 1] - allocated[1], "frames: no allocation per frame on the camera thread");

        // On the main thread, reading each new frame allocates nothing
        // either once the texture exists.
        Texture2D texture = null;
        var bytes = new byte[width * height * 4];
        CameraFrameInfo info;
        long before = 0;
        for (int i = 0; i < count; i++)
        {
            if (i == 1) before = GC.GetAllocatedBytesForCurrentThread();
            Shim.kshim_fire_camera(frame, (uint)frame.Length, width, height, i);
            KavroCamera.TryGetLatestFrame(out info);
            KavroCamera.CopyLatestFrame(bytes);
            if (!KavroCamera.UpdateTexture(ref texture)) Check(false, "frames: each new frame reaches the texture");
        }
        long after = GC.GetAllocatedBytesForCurrentThread();
        Equal(0L, after - before, "frames: no allocation per frame on the main thread");
        KavroCamera.StopPreview();
        GC.KeepAlive(probe);
    }

    // ----------------------------------------------------------------------
    // The raw binding and the layer: one owner per kind of event

    static void Ownership()
    {
        int setUsb = Shim.Slot("setOnUsbStatusUpdate");
        int setBright = Shim.Slot("setOnGlassBrightUpdate");
        Action<bool> onUsb = c => Saw("layer-usb:" + c);
        KavroGlasses.UsbStatusChanged += onUsb;  // registered since the events section
        UnityEngine.Debug.TakeMessages();
        int registrations = Shim.kshim_count_calls(setUsb);
        KavroXRLoader.setOnUsbStatusUpdate(c => Saw("raw-usb:" + c));
        KavroXRLoader.clearOnUsbStatusUpdate();
        Equal(registrations, Shim.kshim_count_calls(setUsb), "setOnUsbStatusUpdate: refused while the layer holds USB");
        string[] messages = UnityEngine.Debug.TakeMessages();
        Check(messages.Length == 2 && messages[0].StartsWith("LogError: KavroXR: KavroXRLoader.setOnUsbStatusUpdate") &&
                  messages[0].Contains("KavroGlasses.UsbStatusChanged holds"),
              "setOnUsbStatusUpdate: the refusal says who holds the kind", string.Join("|", messages));
        Shim.kshim_fire_usb(1);
        KavroGlasses.DispatchEvents();
        Check(TakeSeen().Contains("layer-usb:True"), "UsbStatusChanged: still the layer's after the refused raw calls");
        KavroGlasses.UsbStatusChanged -= onUsb;

        // A kind the raw binding holds: the layer's subscription says so and
        // takes nothing.
        KavroGlasses.Shutdown();
        KavroXRLoader.setOnGlassBrightUpdate(b => Saw("raw-bright:" + b));
        int brightRegistrations = Shim.kshim_count_calls(setBright);
        UnityEngine.Debug.TakeMessages();
        Action<int> onBright = b => Saw("layer-bright:" + b);
        KavroGlasses.BrightnessChanged += onBright;
        Equal(brightRegistrations, Shim.kshim_count_calls(setBright), "BrightnessChanged: takes nothing the raw binding holds");
        messages = UnityEngine.Debug.TakeMessages();
        Check(messages.Length == 1 && messages[0].StartsWith("LogError: KavroXR: KavroGlasses.BrightnessChanged receives nothing"),
              "BrightnessChanged: says the raw binding holds the kind", string.Join("|", messages));
        Shim.kshim_fire_bright(31);
        KavroGlasses.DispatchEvents();
        Equal("raw-bright:31", TakeSeen(), "setOnGlassBrightUpdate: the raw callback keeps the kind");
        KavroGlasses.Shutdown();  // clears nothing of the raw binding's
        Shim.kshim_fire_bright(32);
        Equal("raw-bright:32", TakeSeen(), "Shutdown: leaves the raw binding's kinds alone");

        // Once the raw binding lets go, the layer takes the kind.
        KavroXRLoader.clearOnGlassBrightUpdate();
        KavroGlasses.BrightnessChanged += onBright;
        Shim.kshim_fire_bright(33);
        KavroGlasses.DispatchEvents();
        Equal("layer-bright:33", TakeSeen(), "BrightnessChanged: registers once the raw binding cleared");
        KavroGlasses.Shutdown();
        UnityEngine.Debug.TakeMessages();
    }

    // ----------------------------------------------------------------------
    // The session component

    static void Session()
    {
        int openHead = Shim.Slot("openHeadTracker"), closeHead = Shim.Slot("closeHeadTracker");
        int openGesture = Shim.Slot("openGestureTracker"), closeGesture = Shim.Slot("closeGestureTracker");
        int openPhone = Shim.Slot("openPhoneTracker"), closePhone = Shim.Slot("closePhoneTracker");
        int startPreview = Shim.Slot("startCameraPreview"), stopPreview = Shim.Slot("stopCameraPreview");
        int[] slots = { openHead, closeHead, openGesture, closeGesture, openPhone, closePhone, startPreview, stopPreview };
        Func<string> calls = () =>
        {
            var counts = new List<string>();
            foreach (int slot in slots) counts.Add(Shim.kshim_count_calls(slot).ToString());
            return string.Join(" ", counts);
        };
        // The calls of each slot since the counts given, in the order of slots.
        Func<string, string> since = before =>
        {
            string[] was = before.Split(' ');
            string[] now = calls().Split(' ');
            var deltas = new List<string>();
            for (int i = 0; i < was.Length; i++) deltas.Add((int.Parse(now[i]) - int.Parse(was[i])).ToString());
            return string.Join(" ", deltas);
        };

        var scene = new GameObject("scene root");
        var holder = new GameObject("session");
        holder.transform.SetParent(scene.transform);
        UnityEngine.Debug.TakeMessages();
        KavroXRSession session = holder.AddComponent<KavroXRSession>();
        Check(KavroXRSession.Current == session, "KavroXRSession: the current session");
        Check((object)holder.transform.parent == null && holder.KeptAcrossSceneLoads,
              "KavroXRSession: moved to the root and kept across scene loads");
        Equal("", string.Join("|", UnityEngine.Debug.TakeMessages()), "KavroXRSession: initialised once, silently");
        KavroXRSession second = new GameObject("again").AddComponent<KavroXRSession>();
        Check(second == null && KavroXRSession.Current == session, "KavroXRSession: a second session removes itself");

        // Events reach the main thread every frame, without a word about
        // waiting.
        KavroGlasses.QueueEvents = true;
        Action<bool> onUsb = c => Saw("usb:" + c);
        KavroGlasses.UsbStatusChanged += onUsb;
        Shim.kshim_fire_usb(1);
        Equal("", TakeSeen(), "KavroXRSession: events wait for the frame");
        holder.SendMessage("Update");
        Equal("usb:True", TakeSeen(), "KavroXRSession: raises the events each frame");
        Equal("", string.Join("|", UnityEngine.Debug.TakeMessages()), "KavroXRSession: no word about waiting events");

        KavroGlasses.OpenHeadTracker();
        KavroXRLoader.openGestureTracker();
        KavroGlasses.OpenPhoneTracker();
        KavroCamera.StartPreview(CameraDataType.Argb);
        string open = calls();
        holder.SendMessage("OnApplicationPause", false);  // Unity's call after Awake
        Equal(open, calls(), "OnApplicationPause(false): nothing to resume before a pause");

        holder.SendMessage("OnApplicationPause", true);
        Equal("0 1 0 1 0 1 0 1", since(open),
              "OnApplicationPause(true): closes the trackers and stops the preview");
        string paused = calls();
        holder.SendMessage("OnApplicationPause", true);
        Equal(paused, calls(), "OnApplicationPause(true): a second pause closes nothing more");

        // The head tracker's close did not take effect (as while the screen
        // is off): the resume leaves it, and reopens the others.
        Shim.kshim_set_head_tracker_open(1);
        int opensOfAnOpenTracker = Shim.CountLog(4, "loader_api", "openHeadTracker-1");
        holder.SendMessage("OnApplicationPause", false);
        Equal(opensOfAnOpenTracker, Shim.CountLog(4, "loader_api", "openHeadTracker-1"),
              "OnApplicationPause(false): asks nothing of a tracker the library kept open");
        Equal("0 0 1 0 1 0 1 0", since(paused),
              "OnApplicationPause(false): opens again what the pause closed, by the open flags");
        CameraDataType form;
        Check(KavroCamera.Delivering(out form) && form == CameraDataType.Argb,
              "OnApplicationPause(false): the preview delivers again in its form");

        // Quitting closes everything still open and unregisters.
        string resumed = calls();
        Application.Quit();
        Equal("0 1 0 1 0 1 0 1", since(resumed),
              "Application.quitting: closes the trackers and the preview");
        Shim.kshim_fire_usb(0);
        holder.SendMessage("Update");
        Equal("", TakeSeen(), "Application.quitting: no events afterwards");

        UnityEngine.Object.Destroy(session);
        Check(KavroXRSession.Current == null, "KavroXRSession: gone when destroyed");
        KavroGlasses.QueueEvents = false;
    }

    // ----------------------------------------------------------------------

    static void Shutdown()
    {
        Action<int> onBright = b => Saw("bright:" + b);
        KavroGlasses.BrightnessChanged += onBright;
        KavroGlasses.SensorUpdated += s => Saw("sensor:" + s.Word0);
        KavroCamera.StartPreview(CameraDataType.Direct);
        TakeSeen();
        int clearBright = Shim.Slot("clearOnGlassBrightUpdate");
        int clearSensor = Shim.Slot("clearOnSensorUpdate");
        int brightBefore = Shim.kshim_count_calls(clearBright);
        int sensorBefore = Shim.kshim_count_calls(clearSensor);
        WithinSeconds("Shutdown: returns", KavroGlasses.Shutdown);
        Equal(brightBefore + 1, Shim.kshim_count_calls(clearBright), "Shutdown: clears the brightness events");
        Equal(sensorBefore + 1, Shim.kshim_count_calls(clearSensor), "Shutdown: clears the sensor events");
        Shim.kshim_fire_usb(1);
        Shim.kshim_fire_bright(4);
        Equal("", TakeSeen(), "Shutdown: no events afterwards");
        long received = KavroCamera.FramesReceived;
        byte[] frame = { 1, 2, 3, 4, 5, 6 };
        Shim.kshim_fire_camera(frame, 6, 2, 2, 0);
        Equal(received, KavroCamera.FramesReceived, "Shutdown: no frames afterwards");

        // Subscribing again registers again.
        KavroGlasses.BrightnessChanged += onBright;
        Shim.kshim_fire_bright(5);
        Equal("bright:5", TakeSeen(), "Shutdown: a new subscription receives events");
        KavroGlasses.Shutdown();
    }
}
