// Camera frames handed from the runtime's camera thread to the main thread.
//
// Two buffers of the frame's size, owned here: the camera thread copies each
// frame into the one it holds (outside the lock), then swaps it with the
// latest under the lock; readers copy out of the latest under the lock. A
// frame thus costs one copy and two short lock holds, and the camera thread
// waits at most for one copy out. Buffers are allocated when the frame size
// changes (both at once), never per frame.
using System;
using System.Runtime.InteropServices;
using UnityEngine;

namespace KavroXR
{
    /// <summary>What is known of a camera frame the layer holds.</summary>
    public struct CameraFrameInfo
    {
        /// <summary>Width of the picture in pixels.</summary>
        public readonly int Width;
        /// <summary>Height of the picture in pixels.</summary>
        public readonly int Height;
        /// <summary>Size of the frame in bytes.</summary>
        public readonly int Size;
        /// <summary>The form the frame was delivered in: Argb frames hold 4
        /// bytes a pixel in the byte order B, G, R, A (Unity's
        /// TextureFormat.BGRA32); Nv21 and Direct frames hold the camera's NV21
        /// bytes.</summary>
        public readonly CameraDataType Form;
        /// <summary>The runtime's 64-bit value of the frame, unchanged.</summary>
        public readonly long Value;
        /// <summary>Number of the frame among the frames received, from 1.</summary>
        public readonly long Sequence;

        internal CameraFrameInfo(int width, int height, int size, CameraDataType form, long value, long sequence)
        {
            Width = width;
            Height = height;
            Size = size;
            Form = form;
            Value = value;
            Sequence = sequence;
        }
    }

    sealed class KavroCameraFrames
    {
        readonly object gate = new object();
        byte[] filling;  // the camera thread's; frames of one kind never overlap
        byte[] latest;   // under gate
        CameraFrameInfo latestInfo;
        long received;

        // On the camera thread, while the library holds the frame.
        internal void Take(IntPtr data, uint size, int width, int height, long value, CameraDataType form)
        {
            if (data == IntPtr.Zero || size == 0 || size > int.MaxValue) return;
            int length = (int)size;
            bool resized = false;
            if (filling == null || filling.Length != length)
            {
                filling = new byte[length];
                resized = true;
            }
            Marshal.Copy(data, filling, 0, length);
            lock (gate)
            {
                byte[] written = filling;
                filling = latest;
                latest = written;
                received++;
                latestInfo = new CameraFrameInfo(width, height, length, form, value, received);
            }
            // The buffer given back is of the old size after a change: size
            // it now, so that the next frame does not allocate.
            if (resized && (filling == null || filling.Length != length)) filling = new byte[length];
        }

        internal long Received
        {
            get { lock (gate) return received; }
        }

        internal bool TryGetLatest(out CameraFrameInfo info)
        {
            lock (gate)
            {
                info = latestInfo;
                return latest != null;
            }
        }

        internal int CopyLatest(byte[] destination)
        {
            lock (gate)
            {
                if (latest == null) return 0;
                if (destination.Length < latest.Length)
                    throw new ArgumentException("the latest frame has " + latest.Length + " bytes", "destination");
                Buffer.BlockCopy(latest, 0, destination, 0, latest.Length);
                return latest.Length;
            }
        }

        // Loads the latest frame into a texture of its size, 4 bytes a pixel,
        // while the camera thread cannot replace it. False when there is no
        // frame or its size is not the texture's.
        internal bool LoadInto(Texture2D texture, out long sequence)
        {
            lock (gate)
            {
                sequence = latestInfo.Sequence;
                if (latest == null || latest.Length != texture.width * texture.height * 4) return false;
                texture.LoadRawTextureData(latest);
                return true;
            }
        }
    }
}
