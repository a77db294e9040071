// The runtime's events as C# events: USB connection, brightness, sensor and
// rotation data.
//
// The layer holds the subscribers, so the garbage collector never takes a
// delegate the runtime may still reach. The first subscription of a kind
// registers the layer's handler with the library; unsubscribing only removes
// the delegate (so a handler may unsubscribe itself: clearing a kind from
// inside its own callback would wait for that very callback), and Shutdown
// clears the registrations. The runtime calls the handlers on threads of its
// own; with QueueEvents on, the events wait in a queue of fixed size until
// DispatchEvents hands them out on the thread that calls it.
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
        /// <summary>How many events the queue holds; when it is full the
        /// oldest event is dropped for a new one (see
        /// <see cref="DroppedEventCount"/>).</summary>
        public const int EventQueueCapacity = 1024;

        static readonly object eventGate = new object();
        static readonly bool[] registered = new bool[4];
        static readonly KavroEventQueue queue = new KavroEventQueue(EventQueueCapacity);
        static int queueEvents;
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
        /// over USB. Raised on a runtime thread, or by
        /// <see cref="DispatchEvents"/> when <see cref="QueueEvents"/> is
        /// on.</summary>
        public static event Action<bool> UsbStatusChanged
        {
            add { Subscribe(ref usbStatusChanged, value, KavroEventKind.UsbStatus); }
            remove { Unsubscribe(ref usbStatusChanged, value); }
        }

        /// <summary>The display brightness changed; the new value, in the
        /// runtime's units. Raised like <see cref="UsbStatusChanged"/>.</summary>
        public static event Action<int> BrightnessChanged
        {
            add { Subscribe(ref brightnessChanged, value, KavroEventKind.Brightness); }
            remove { Unsubscribe(ref brightnessChanged, value); }
        }

        /// <summary>Sensor data from the glasses, hundreds of times a second.
        /// Raised like <see cref="UsbStatusChanged"/>.</summary>
        public static event Action<SensorSample> SensorUpdated
        {
            add { Subscribe(ref sensorUpdated, value, KavroEventKind.Sensor); }
            remove { Unsubscribe(ref sensorUpdated, value); }
        }

        /// <summary>Rotation data from the glasses. The runtime sends it
        /// together with the sensor data, so subscribing also registers for
        /// sensor events (which reach nobody without a subscriber). Raised
        /// like <see cref="UsbStatusChanged"/>.</summary>
        public static event Action<RotationSample> RotationUpdated
        {
            add { Subscribe(ref rotationUpdated, value, KavroEventKind.Rotation); }
            remove { Unsubscribe(ref rotationUpdated, value); }
        }

        /// <summary>Off (the default): events are raised on the runtime's
        /// threads as they come, where handlers must be short and must not
        /// touch Unity objects. On: events wait in a queue until
        /// <see cref="DispatchEvents"/> raises them; call it from a
        /// MonoBehaviour's Update to receive them on the main thread. Events
        /// already queued stay queued when it is turned off.</summary>
        public static bool QueueEvents
        {
            get { return Volatile.Read(ref queueEvents) != 0; }
            set { Volatile.Write(ref queueEvents, value ? 1 : 0); }
        }

        /// <summary>Raises the queued events, oldest first, on the calling
        /// thread; events that arrive meanwhile wait for the next call. An
        /// exception thrown by a handler goes to UnityEngine.Debug and the
        /// next event follows. Allocates nothing.</summary>
        /// <returns>The number of events raised.</returns>
        public static int DispatchEvents()
        {
            int budget = queue.Count;
            int raised = 0;
            KavroQueuedEvent next;
            while (raised < budget && queue.TryTake(out next))
            {
                raised++;
                try
                {
                    Raise(next.Kind, next.Word0, next.Word1, next.Word2, next.Word3);
                }
                catch (Exception e)
                {
                    Debug.LogException(e);
                }
            }
            if (queue.Dropped > 0 && Interlocked.Exchange(ref dropsReported, 1) == 0)
                Debug.LogWarning("KavroXR: the event queue was full and its oldest events were dropped; " +
                                 "call KavroGlasses.DispatchEvents every frame");
            return raised;
        }

        /// <summary>Events dropped so far because the queue was full.</summary>
        public static long DroppedEventCount
        {
            get { return queue.Dropped; }
        }

        /// <summary>Stops the camera preview and frame delivery, unregisters
        /// every event with the library (returning once no handler runs any
        /// more), and forgets every subscriber and queued event. Call it from
        /// the main thread, never from an event handler; subscribing again
        /// registers again.</summary>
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
            if (was[(int)KavroEventKind.UsbStatus]) KavroXRLoader.clearOnUsbStatusUpdate();
            if (was[(int)KavroEventKind.Brightness]) KavroXRLoader.clearOnGlassBrightUpdate();
            if (was[(int)KavroEventKind.Rotation]) KavroXRLoader.clearOnRotationUpdate();
            if (was[(int)KavroEventKind.Sensor]) KavroXRLoader.clearOnSensorUpdate();
            queue.Clear();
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
        // gate, since a registration may wait for the runtime.
        static void Register(KavroEventKind kind)
        {
            if (!IsAvailable) return;
            lock (eventGate)
            {
                if (registered[(int)kind]) return;
                registered[(int)kind] = true;
            }
            switch (kind)
            {
                case KavroEventKind.UsbStatus:
                    KavroXRLoader.setOnUsbStatusUpdate(UsbEntry);
                    break;
                case KavroEventKind.Brightness:
                    KavroXRLoader.setOnGlassBrightUpdate(BrightnessEntry);
                    break;
                case KavroEventKind.Sensor:
                    KavroXRLoader.setOnSensorUpdate(SensorEntry);
                    break;
                case KavroEventKind.Rotation:
                    KavroXRLoader.setOnRotationUpdate(RotationEntry);
                    Register(KavroEventKind.Sensor);
                    break;
            }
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
            if (QueueEvents)
                queue.Add(kind, word0, word1, word2, word3);
            else
                Raise(kind, word0, word1, word2, word3);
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
