// The library's open flags of the head and gesture trackers
// (isHeadTrackerInit, isGestureTrackerInit), exported as bool variables,
// which P/Invoke cannot reach: they are looked up once with dlsym in the
// library already loaded and read as one byte. A close the library skips
// (while the app is paused with the screen off) leaves its flag set, so the
// pause and resume of KavroXRSession go by the flags, not by what they asked.
using System;
using System.Runtime.InteropServices;
using System.Threading;

namespace KavroXR
{
    static class KavroTrackerFlags
    {
        const int RtldNow = 2;     // the same on Android and glibc
        const int RtldNoload = 4;  // find the loaded library, never load it
        static IntPtr headFlag;
        static IntPtr gestureFlag;
        static int looked;

        [DllImport("dl", EntryPoint = "dlopen")]
        static extern IntPtr DlOpen(string file, int mode);

        [DllImport("dl", EntryPoint = "dlsym")]
        static extern IntPtr DlSym(IntPtr handle, string name);

        /// Whether the head tracker is open; null when the flag cannot be read.
        internal static bool? HeadTrackerOpen
        {
            get { return Read(ref headFlag); }
        }

        /// Whether the gesture tracker is open; null when the flag cannot be read.
        internal static bool? GestureTrackerOpen
        {
            get { return Read(ref gestureFlag); }
        }

        static bool? Read(ref IntPtr flag)
        {
            LookUp();
            IntPtr at = Volatile.Read(ref flag);
            if (at == IntPtr.Zero) return null;
            return Marshal.ReadByte(at) != 0;
        }

        static void LookUp()
        {
            if (Interlocked.Exchange(ref looked, 1) != 0 || !KavroPlatform.Available) return;
            try
            {
                IntPtr library = DlOpen("lib" + KavroXRLoader.Library + ".so", RtldNow | RtldNoload);
                if (library == IntPtr.Zero) return;
                Volatile.Write(ref headFlag, DlSym(library, "isHeadTrackerInit"));
                Volatile.Write(ref gestureFlag, DlSym(library, "isGestureTrackerInit"));
            }
            catch (DllNotFoundException)
            {
            }
            catch (EntryPointNotFoundException)
            {
            }
        }
    }
}
