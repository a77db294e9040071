// A queue that carries runtime events to the thread that pumps it: a ring of
// fixed capacity, allocated once. Runtime threads add at the back; when the
// ring is full the oldest event gives way (the freshest words matter most)
// and is counted as dropped. Each kind of event that must not be pushed out
// by another has a ring of its own.
using System.Threading;

namespace KavroXR
{
    enum KavroEventKind : byte
    {
        UsbStatus,
        Brightness,
        Sensor,
        Rotation,
    }

    struct KavroQueuedEvent
    {
        public KavroEventKind Kind;
        public long Word0;
        public long Word1;
        public long Word2;
        public long Word3;
    }

    sealed class KavroEventQueue
    {
        readonly object gate = new object();
        readonly KavroQueuedEvent[] ring;
        int first;  // index of the oldest event
        int count;
        long dropped;

        internal KavroEventQueue(int capacity)
        {
            ring = new KavroQueuedEvent[capacity];
        }

        internal int Count
        {
            get { lock (gate) return count; }
        }

        internal long Dropped
        {
            get { return Interlocked.Read(ref dropped); }
        }

        internal void Add(KavroEventKind kind, long word0, long word1, long word2, long word3)
        {
            lock (gate)
            {
                if (count == ring.Length)
                {
                    first = (first + 1) % ring.Length;
                    count--;
                    Interlocked.Increment(ref dropped);
                }
                int at = (first + count) % ring.Length;
                ring[at].Kind = kind;
                ring[at].Word0 = word0;
                ring[at].Word1 = word1;
                ring[at].Word2 = word2;
                ring[at].Word3 = word3;
                count++;
            }
        }

        internal bool TryTake(out KavroQueuedEvent taken)
        {
            lock (gate)
            {
                if (count == 0)
                {
                    taken = default(KavroQueuedEvent);
                    return false;
                }
                taken = ring[first];
                first = (first + 1) % ring.Length;
                count--;
                return true;
            }
        }

        internal void Clear()
        {
            lock (gate)
            {
                first = 0;
                count = 0;
            }
        }
    }
}
