// The runtime's events as C# events: USB connection, brightness, sensor and
// rotation data.
//
// The layer holds the subscribers, so the garbage collector never takes a
// delegate the runtime may still reach. The first subscription of a kind
// registers the layer's handler with the library; unsubscribing only removes
// the delegate (so a handler may unsubscribe itself: clearing a kind from
// inside its own callback would wait for that very callback), and Shutdown
// clears the registrations. The runtime calls the handlers on threads of its
// own. By default the events wait until DispatchEvents hands them out on the
// main thread (KavroXRSession calls it every frame), each kind in a store of
// its own: USB changes in a small queue that nothing else can fill, the
// brightness as its latest value, and sensor and rotation data in a ring
// where the oldest give way to a flood.
using System;
using System.Threading;
using UnityEngine;

namespace KavroXR
{
    /// <summary>One sensor event: the runtime's four 64-bit words, unread and
    /// in its order. Their meaning is the runtime's.</summary>
    public struct SensorSample
    {
        /// <summary>The first word.</summary>
        public readonly long Word0;
        /// <summary>The second word.</summary>
        public readonly long Word1;
        /// <summary>The third word.</summary>
        public readonly long Word2;
        /// <summary>The fourth word.</summary>
        public readonly long Word3;

        /// <summary>A sample of the four words, in the runtime's order.</summary>
        public SensorSample(long word0, long word1, long word2, long word3)
        {
            Word0 = word0;
            Word1 = word1;
            Word2 = word2;
            Word3 = word3;
        }
    }

    /// <summary>One rotation event: the runtime's three 64-bit words, unread
    /// and in its order. Their meaning is the runtime's.</summary>
    public struct RotationSample
    {
        /// <summary>The first word.</summary>
        public readonly long Word0;
        /// <summary>The second word.</summary>
        public readonly long Word1;
        /// <summary>The third word.</summary>
        public readonly long Word2;

        /// <summary>A sample of the three words, in the runtime's order.</summary>
        public RotationSample(long word0, long word1, long word2)
        {
            Word0 = word0;
            Word1 = word1;
            Word2 = word2;
        }
    }

    public static partial class KavroGlasses
    {
        /// <summary>How many sensor and rotation events wait at most; when
        /// the ring is full the oldest of them is dropped for a new one (see
        /// <see cref="DroppedEventCount"/>).</summary>
        public const int EventQueueCapacity = 1024;

        /// <summary>How many USB changes wait at most, apart from the sensor
        /// and rotation events, which can never push them out. Only more
        /// changes than this between two dispatches drop the oldest
        /// (counted in <see cref="DroppedEventCount"/>).</summary>
        public const int UsbQueueCapacity = 64;

        static readonly object eventGate = new object();
        static readonly bool[] registered = new bool[4];
        static readonly KavroEventQueue streamQueue = new KavroEventQueue(EventQueueCapacity);
        static readonly KavroEventQueue usbQueue = new KavroEventQueue(UsbQueueCapacity);
        static readonly object brightnessGate = new object();
        static bool brightnessWaiting;  // under brightnessGate
        static int latestBrightness;    // under brightnessGate
        static int queueEvents = 1;
        static int dispatchers;
        static int dispatchedByCaller;
        static int waitReported;
        static int dropsReported;

        static Action<bool> usbStatusChanged;
        static Action<int> brightnessChanged;
        static Action<SensorSample> sensorUpdated;
        static Action<RotationSample> rotationUpdated;

        // The entry points handed to the binding, held for the app's life.
        static readonly UsbStatusCallback UsbEntry = OnUsbStatus;
        static readonly GlassBrightCallback BrightnessEntry = OnBrightness;
        static readonly SensorCallback SensorEntry = OnSensor;
        static readonly RotationCallback RotationEntry = OnRotation;

        /// <summary>The glasses were connected (true) or disconnected (false)
        /// over USB. Every change arrives, in order. Raised on the main thread
        /// by <see cref="DispatchEvents"/>, or on a runtime thread when
        /// <see cref="QueueEvents"/> is off.</summary>
        public static event Action<bool> UsbStatusChanged
        {
            add { Subscribe(ref usbStatusChanged, value, KavroEventKind.UsbStatus); }
            remove { Unsubscribe(ref usbStatusChanged, value); }
        }

        /// <summary>The display brightness changed; the new value, in the
        /// runtime's units. Queued, only the latest value between two
        /// dispatches is raised. Raised like <see cref="UsbStatusChanged"/>.</summary>
        public static event Action<int> BrightnessChanged
        {
            add { Subscribe(ref brightnessChanged, value, KavroEventKind.Brightness); }
            remove { Unsubscribe(ref brightnessChanged, value); }
        }

        /// <summary>Sensor data from the glasses, hundreds of times a second.
        /// Raised like <see cref="UsbStatusChanged"/>; queued, the oldest
        /// give way when <see cref="EventQueueCapacity"/> wait.</summary>
        public static event Action<SensorSample> SensorUpdated
        {
            add { Subscribe(ref sensorUpdated, value, KavroEventKind.Sensor); }
            remove { Unsubscribe(ref sensorUpdated, value); }
        }

        /// <summary>Rotation data from the glasses. The runtime sends it
        /// together with the sensor data, so subscribing also registers for
        /// sensor events (which reach nobody without a subscriber). Raised
        /// and queued like <see cref="SensorUpdated"/>.</summary>
        public static event Action<RotationSample> RotationUpdated
        {
            add { Subscribe(ref rotationUpdated, value, KavroEventKind.Rotation); }
            remove { Unsubscribe(ref rotationUpdated, value); }
        }

        /// <summary>On (the default): events wait until
        /// <see cref="DispatchEvents"/> raises them on the thread that calls
        /// it, the main thread; <see cref="KavroXRSession"/> does that every
        /// frame. Off: events are raised on the runtime's threads as they
        /// come, where handlers must be short and must not touch Unity
        /// objects. Events already waiting stay until dispatched when it is
        /// turned off.</summary>
        public static bool QueueEvents
        {
            get { return Volatile.Read(ref queueEvents) != 0; }
            set { Volatile.Write(ref queueEvents, value ? 1 : 0); }
        }

        /// <summary>Raises the waiting events on the calling thread: the USB
        /// changes in order, then the latest brightness, then the sensor and
        /// rotation events, oldest first. Events that arrive meanwhile wait for
        /// the next call. An exception thrown by a handler goes to
        /// UnityEngine.Debug and the next event follows. Allocates
        /// nothing.</summary>
        /// <returns>The number of events raised.</returns>
        public static int DispatchEvents()
        {
            Volatile.Write(ref dispatchedByCaller, 1);
            return Dispatch();
        }

        // The dispatch proper; KavroXRSession calls it without counting as
        // the app's own pump.
        internal static int Dispatch()
        {
            int raised = RaiseFrom(usbQueue);
            int brightness;
            bool waiting;
            lock (brightnessGate)
            {
                waiting = brightnessWaiting;
                brightness = latestBrightness;
                brightnessWaiting = false;
            }
            if (waiting)
            {
                raised++;
                RaiseCaught(KavroEventKind.Brightness, brightness, 0, 0, 0);
            }
            raised += RaiseFrom(streamQueue);
            if (DroppedEventCount > 0 && Interlocked.Exchange(ref dropsReported, 1) == 0)
                Debug.LogWarning("KavroXR: events were dropped because they waited too long (" +
                                 EventQueueCapacity + " sensor and rotation events, or " + UsbQueueCapacity +
                                 " USB changes); call KavroGlasses.DispatchEvents every frame, or add " +
                                 "KavroXRSession, which does");
            return raised;
        }

        static int RaiseFrom(KavroEventQueue queue)
        {
            int budget = queue.Count;
            int raised = 0;
            KavroQueuedEvent next;
            while (raised < budget && queue.TryTake(out next))
            {
                raised++;
                RaiseCaught(next.Kind, next.Word0, next.Word1, next.Word2, next.Word3);
            }
            return raised;
        }

        static void RaiseCaught(KavroEventKind kind, long word0, long word1, long word2, long word3)
        {
            try
            {
                Raise(kind, word0, word1, word2, word3);
            }
            catch (Exception e)
            {
                Debug.LogException(e);
            }
        }

        /// <summary>Events dropped so far because too many waited.</summary>
        public static long DroppedEventCount
        {
            get { return streamQueue.Dropped + usbQueue.Dropped; }
        }

        // A component that dispatches every frame came (true) or went.
        internal static void CountDispatcher(bool added)
        {
            if (added)
                Interlocked.Increment(ref dispatchers);
            else
                Interlocked.Decrement(ref dispatchers);
        }

        /// <summary>Stops the camera preview and frame delivery, unregisters
        /// every event the layer registered with the library (returning once
        /// no handler runs any more), and forgets every subscriber and waiting
        /// event. Call it from the main thread, never from an event handler;
        /// subscribing again registers again.</summary>
        public static void Shutdown()
        {
            KavroCamera.StopPreview();
            bool[] was = new bool[registered.Length];
            lock (eventGate)
            {
                for (int kind = 0; kind < registered.Length; kind++)
                {
                    was[kind] = registered[kind];
                    registered[kind] = false;
                }
                usbStatusChanged = null;
                brightnessChanged = null;
                sensorUpdated = null;
                rotationUpdated = null;
            }
            if (was[(int)KavroEventKind.UsbStatus]) KavroXRLoader.ClearUsb(KavroXRLoader.ByLayer);
            if (was[(int)KavroEventKind.Brightness]) KavroXRLoader.ClearBright(KavroXRLoader.ByLayer);
            if (was[(int)KavroEventKind.Rotation]) KavroXRLoader.ClearRotation(KavroXRLoader.ByLayer);
            if (was[(int)KavroEventKind.Sensor]) KavroXRLoader.ClearSensor(KavroXRLoader.ByLayer);
            streamQueue.Clear();
            usbQueue.Clear();
            lock (brightnessGate) brightnessWaiting = false;
        }

        static void Subscribe<T>(ref T handlers, T handler, KavroEventKind kind) where T : class
        {
            lock (eventGate)
                handlers = (T)(object)Delegate.Combine((Delegate)(object)handlers, (Delegate)(object)handler);
            Register(kind);
        }

        static void Unsubscribe<T>(ref T handlers, T handler) where T : class
        {
            lock (eventGate)
                handlers = (T)(object)Delegate.Remove((Delegate)(object)handlers, (Delegate)(object)handler);
        }

        // The library learns of a kind once; the call is made outside the
        // gate, since a registration may wait for the runtime. A kind the raw
        // binding holds stays unregistered (the binding says so), and a later
        // subscription tries again.
        static void Register(KavroEventKind kind)
        {
            if (!IsAvailable) return;
            lock (eventGate)
            {
                if (registered[(int)kind]) return;
                registered[(int)kind] = true;
            }
            bool taken = false;
            switch (kind)
            {
                case KavroEventKind.UsbStatus:
                    taken = KavroXRLoader.SetUsb(UsbEntry, KavroXRLoader.ByLayer);
                    break;
                case KavroEventKind.Brightness:
                    taken = KavroXRLoader.SetBright(BrightnessEntry, KavroXRLoader.ByLayer);
                    break;
                case KavroEventKind.Sensor:
                    taken = KavroXRLoader.SetSensor(SensorEntry, KavroXRLoader.ByLayer);
                    break;
                case KavroEventKind.Rotation:
                    taken = KavroXRLoader.SetRotation(RotationEntry, KavroXRLoader.ByLayer);
                    if (taken) Register(KavroEventKind.Sensor);
                    break;
            }
            if (!taken)
            {
                lock (eventGate) registered[(int)kind] = false;
                return;
            }
            if (QueueEvents && Volatile.Read(ref dispatchers) == 0 && Volatile.Read(ref dispatchedByCaller) == 0 &&
                Interlocked.Exchange(ref waitReported, 1) == 0)
                Debug.LogWarning("KavroXR: the glasses' events wait for KavroGlasses.DispatchEvents, which nothing " +
                                 "calls yet: add the KavroXRSession component to the first scene (it dispatches " +
                                 "them every frame on the main thread), call DispatchEvents from an Update, or set " +
                                 "KavroGlasses.QueueEvents = false to receive them on the runtime's threads");
        }

        static void OnUsbStatus(bool connected)
        {
            Deliver(KavroEventKind.UsbStatus, connected ? 1 : 0, 0, 0, 0);
        }

        static void OnBrightness(int brightness)
        {
            Deliver(KavroEventKind.Brightness, brightness, 0, 0, 0);
        }

        static void OnSensor(IntPtr a, IntPtr b, IntPtr c, IntPtr d)
        {
            Deliver(KavroEventKind.Sensor, a.ToInt64(), b.ToInt64(), c.ToInt64(), d.ToInt64());
        }

        static void OnRotation(IntPtr a, IntPtr b, IntPtr c)
        {
            Deliver(KavroEventKind.Rotation, a.ToInt64(), b.ToInt64(), c.ToInt64(), 0);
        }

        // On a runtime thread. An exception a handler throws here reaches the
        // binding, which reports it through UnityEngine.Debug.
        static void Deliver(KavroEventKind kind, long word0, long word1, long word2, long word3)
        {
            if (!HasSubscribers(kind)) return;
            if (!QueueEvents)
            {
                Raise(kind, word0, word1, word2, word3);
                return;
            }
            switch (kind)
            {
                case KavroEventKind.UsbStatus:
                    usbQueue.Add(kind, word0, 0, 0, 0);
                    break;
                case KavroEventKind.Brightness:
                    lock (brightnessGate)
                    {
                        latestBrightness = (int)word0;
                        brightnessWaiting = true;
                    }
                    break;
                default:
                    streamQueue.Add(kind, word0, word1, word2, word3);
                    break;
            }
        }
        static bool HasSubscribers(KavroEventKind kind)
        {
            switch (kind)
            {
                case KavroEventKind.UsbStatus: return Volatile.Read(ref usbStatusChanged) != null;
                case KavroEventKind.Brightness: return Volatile.Read(ref brightnessChanged) != null;
                case KavroEventKind.Sensor: return Volatile.Read(ref sensorUpdated) != null;
                default: return Volatile.Read(ref rotationUpdated) != null;
            }
        }

        static void Raise(KavroEventKind kind, long word0, long word1, long word2, long word3)
        {
            switch (kind)
            {
                case KavroEventKind.UsbStatus:
                {
                    Action<bool> handlers = Volatile.Read(ref usbStatusChanged);
                    if (handlers != null) handlers(word0 != 0);
                    break;
                }
                case KavroEventKind.Brightness:
                {
                    Action<int> handlers = Volatile.Read(ref brightnessChanged);
                    if (handlers != null) handlers((int)word0);
                    break;
                }
                case KavroEventKind.Sensor:
                {
                    Action<SensorSample> handlers = Volatile.Read(ref sensorUpdated);
                    if (handlers != null) handlers(new SensorSample(word0, word1, word2, word3));
                    break;
                }
                case KavroEventKind.Rotation:
                {
                    Action<RotationSample> handlers = Volatile.Read(ref rotationUpdated);
                    if (handlers != null) handlers(new RotationSample(word0, word1, word2));
                    break;
                }
            }
        }
    }
}
