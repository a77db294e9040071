// The glasses' camera for Unity scripts: preview control, and frames kept in
// buffers the layer owns, read on the main thread as bytes or as a texture.
using System;
using System.Threading;
using UnityEngine;

namespace KavroXR
{
    /// <summary>
    /// The glasses' camera. Frames arrive on the runtime's camera thread; the
    /// layer copies each into a buffer of its own, reused from frame to frame
    /// (nothing is allocated per frame once the size is known), and keeps the
    /// latest for the main thread.
    /// <para>Outside an Android player on an arm64 device nothing starts and
    /// no frame arrives (see <see cref="KavroGlasses.IsAvailable"/>).</para>
    /// </summary>
    public static class KavroCamera
    {
        static readonly object gate = new object();
        static readonly KavroCameraFrames frames = new KavroCameraFrames();
        static readonly CameraDataCallback FrameEntry = OnFrame;
        static bool delivering;
        static int form;
        static long uploaded;
        static int uploadRefusalReported;

        /// <summary>Starts the camera preview with frames delivered to the
        /// layer in the given form (ARGB by default, which
        /// <see cref="UpdateTexture"/> needs). Argb and Nv21 frames arrive from
        /// the second frame on: the library prepares its buffers with the
        /// first. Starting again changes the form.</summary>
        /// <param name="dataType">The form of the frames.</param>
        public static void StartPreview(CameraDataType dataType = CameraDataType.Argb)
        {
            if (!KavroPlatform.Available) return;
            bool again;
            lock (gate)
            {
                again = delivering;
                delivering = true;
                Volatile.Write(ref form, (int)dataType);
            }
            // A new form starts from a fresh registration.
            if (again) KavroXRLoader.ClearCamera(KavroXRLoader.ByLayer);
            if (!KavroXRLoader.SetCamera(FrameEntry, dataType, KavroXRLoader.ByLayer))
            {
                // The raw binding holds the frames (it said so); leave its preview alone.
                lock (gate) delivering = false;
                return;
            }
            KavroXRLoader.startCameraPreview();
        }

        // Whether the layer delivers frames, and in which form: what a pause
        // stops and the resume starts again.
        internal static bool Delivering(out CameraDataType dataType)
        {
            lock (gate)
            {
                dataType = (CameraDataType)Volatile.Read(ref form);
                return delivering;
            }
        }

        /// <summary>Stops the preview and the frame delivery; returns once a
        /// frame in delivery has been taken. The latest frame stays
        /// readable.</summary>
        public static void StopPreview()
        {
            bool was;
            lock (gate)
            {
                was = delivering;
                delivering = false;
            }
            if (!was) return;
            KavroXRLoader.stopCameraPreview();
            KavroXRLoader.ClearCamera(KavroXRLoader.ByLayer);
        }

        /// <summary>Whether the runtime reports the preview running.</summary>
        public static bool IsPreviewing
        {
            get { return KavroPlatform.Available && KavroXRLoader.isPreviewing(); }
        }

        /// <summary>Frames received since the app started.</summary>
        public static long FramesReceived
        {
            get { return frames.Received; }
        }

        /// <summary>Describes the latest frame: its size in pixels and bytes,
        /// form, value and number. Any thread.</summary>
        /// <param name="info">The latest frame's description; all zero when
        /// no frame has arrived.</param>
        /// <returns>False when no frame has arrived yet.</returns>
        public static bool TryGetLatestFrame(out CameraFrameInfo info)
        {
            return frames.TryGetLatest(out info);
        }

        /// <summary>Copies the latest frame's bytes into the caller's array.
        /// Any thread; allocates nothing.</summary>
        /// <param name="destination">At least <see cref="CameraFrameInfo.Size"/>
        /// bytes of the latest frame.</param>
        /// <returns>The number of bytes copied; 0 when no frame has arrived
        /// yet.</returns>
        /// <exception cref="ArgumentException">The array is smaller than the
        /// frame.</exception>
        public static int CopyLatestFrame(byte[] destination)
        {
            if (destination == null) throw new ArgumentNullException("destination");
            return frames.CopyLatest(destination);
        }

        /// <summary>Loads the latest ARGB frame into a texture, on the main
        /// thread, when a frame arrived since the last call. The texture is
        /// (re)made when it is null or of another size or format: BGRA32 (the
        /// byte order of the library's ARGB), the frame's width and height, no
        /// mipmaps; a texture replaced is destroyed. The frame's first row is
        /// the picture's top row, which Unity draws at the bottom: flip the
        /// texture where it is shown (for example a material with a y scale of
        /// -1). Allocates nothing while the size stays.</summary>
        /// <param name="texture">The texture to load; replaced when it does
        /// not fit.</param>
        /// <returns>True when the texture now holds a newer frame.</returns>
        public static bool UpdateTexture(ref Texture2D texture)
        {
            CameraFrameInfo info;
            if (!frames.TryGetLatest(out info) || info.Sequence == Volatile.Read(ref uploaded)) return false;
            if (info.Form != CameraDataType.Argb || info.Size != info.Width * info.Height * 4)
            {
                if (Interlocked.Exchange(ref uploadRefusalReported, 1) == 0)
                    Debug.LogError("KavroXR: UpdateTexture takes ARGB frames of 4 bytes a pixel; this frame is " +
                                   info.Form + ", " + info.Size + " bytes for " + info.Width + "x" + info.Height +
                                   " (start the preview with CameraDataType.Argb)");
                return false;
            }
            if (texture == null || texture.width != info.Width || texture.height != info.Height ||
                texture.format != TextureFormat.BGRA32)
            {
                if (texture != null) UnityEngine.Object.Destroy(texture);
                texture = new Texture2D(info.Width, info.Height, TextureFormat.BGRA32, false);
            }
            long sequence;
            if (!frames.LoadInto(texture, out sequence)) return false;
            Volatile.Write(ref uploaded, sequence);
            texture.Apply(false);
            return true;
        }

        // On the runtime's camera thread, while the library holds the frame.
        static void OnFrame(IntPtr data, uint size, int width, int height, long value)
        {
            frames.Take(data, size, width, height, value, (CameraDataType)Volatile.Read(ref form));
        }
    }
}
