// What a pause stops and the resume starts again: the trackers the app had
// open (by the library's flags, see KavroTrackerFlags) and the camera
// preview the layer delivers; and what the end of the app closes.
using System.Threading;

namespace KavroXR
{
    public static partial class KavroGlasses
    {
        static readonly object pauseGate = new object();
        static bool paused;  // under pauseGate, as the fields below
        static bool headWasOpen;
        static bool gestureWasOpen;
        static bool phoneWasOpen;
        static bool cameraWasOn;
        static CameraDataType cameraForm;

        // Closes the trackers that are open and stops the layer's camera
        // preview, remembering each. A second pause without a resume does
        // nothing.
        internal static void PauseDevices()
        {
            if (!IsAvailable) return;
            lock (pauseGate)
            {
                if (paused) return;
                paused = true;
                headWasOpen = KavroTrackerFlags.HeadTrackerOpen ?? false;
                gestureWasOpen = KavroTrackerFlags.GestureTrackerOpen ?? false;
                phoneWasOpen = Volatile.Read(ref phoneTrackerOpen) != 0;
                cameraWasOn = KavroCamera.Delivering(out cameraForm);
                if (cameraWasOn) KavroCamera.StopPreview();
                if (headWasOpen) KavroXRLoader.closeHeadTracker();
                if (gestureWasOpen) KavroXRLoader.closeGestureTracker();
                if (phoneWasOpen) KavroXRLoader.closePhoneTracker();
            }
        }

        // Opens again what the pause closed, unless it is open (a close the
        // library skipped left it so), and starts the camera preview again in
        // its form. Without a pause before it, it does nothing.
        internal static void ResumeDevices()
        {
            if (!IsAvailable) return;
            lock (pauseGate)
            {
                if (!paused) return;
                paused = false;
                if (headWasOpen && KavroTrackerFlags.HeadTrackerOpen == false) KavroXRLoader.openHeadTracker();
                if (gestureWasOpen && KavroTrackerFlags.GestureTrackerOpen == false)
                    KavroXRLoader.openGestureTracker();
                if (phoneWasOpen && Volatile.Read(ref phoneTrackerOpen) != 0) KavroXRLoader.openPhoneTracker();
                if (cameraWasOn) KavroCamera.StartPreview(cameraForm);
            }
        }

        // The end of the app: the events and the camera (Shutdown), then
        // every tracker still open.
        internal static void CloseDevices()
        {
            if (!IsAvailable) return;
            Shutdown();
            lock (pauseGate)
            {
                paused = false;
                if (KavroTrackerFlags.HeadTrackerOpen ?? false) KavroXRLoader.closeHeadTracker();
                if (KavroTrackerFlags.GestureTrackerOpen ?? false) KavroXRLoader.closeGestureTracker();
                if (Interlocked.Exchange(ref phoneTrackerOpen, 0) != 0) KavroXRLoader.closePhoneTracker();
            }
        }
    }
}
