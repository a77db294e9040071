// Whether the glasses library can be reached from here: only inside an
// Android player, and only when the player's processor found the library
// (the package holds it for arm64-v8a). Everywhere else (the Editor, other
// platforms, a 32-bit Android build) the layer answers with the library's
// defaults, and says why once through UnityEngine.Debug instead of failing
// with a DllNotFoundException at the first call.
using System;
using System.Threading;
using UnityEngine;

namespace KavroXR
{
    static class KavroPlatform
    {
        const int Unknown = 0;
        const int Reachable = 1;
        const int Unreachable = 2;
        static int state = Unknown;

        internal const string NotAPlayer =
            "KavroXR: the glasses are reachable only in an Android player on an arm64-v8a device. " +
            "In the Editor and on other platforms KavroGlasses and KavroCamera answer with the " +
            "library's defaults (as without glasses) and raise no events.";

        internal const string LibraryNotLoaded =
            "KavroXR: libGfxPluginKavroXRLoader.so could not be loaded, so KavroGlasses and KavroCamera " +
            "answer with the library's defaults and raise no events. Either the player does not hold it " +
            "(the package imports it for Android ARM64 only: build with IL2CPP and ARM64 among the target " +
            "architectures, and keep the package's import settings), or a library it needs is missing " +
            "from the app (libc++_shared.so for arm64-v8a, libLensCore.so: see the package's " +
            "documentation). The loader said: ";

        internal const string LibraryMismatch =
            "KavroXR: the libGfxPluginKavroXRLoader.so in this player lacks a function the package's " +
            "scripts call: another copy of the library, older or newer than the package's, is in the " +
            "project; keep only the package's. Until then KavroGlasses and KavroCamera answer with the " +
            "library's defaults. Missing: ";

        /// True once the library answered a call; false, after one message,
        /// when it cannot be reached.
        internal static bool Available
        {
            get
            {
                int known = Volatile.Read(ref state);
                if (known != Unknown) return known == Reachable;
                return Probe();
            }
        }

        static bool Probe()
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            try
            {
                // A call without effect: it reads a value the library keeps.
                KavroXRLoader.getHeadTrackingType();
                Interlocked.CompareExchange(ref state, Reachable, Unknown);
                return true;
            }
            catch (DllNotFoundException e)
            {
                Refuse(LibraryNotLoaded + e.Message, true);
            }
            catch (EntryPointNotFoundException e)
            {
                Refuse(LibraryMismatch + e.Message, true);
            }
            return false;
#else
            Refuse(NotAPlayer, false);
            return false;
#endif
        }

        // The first thread to decide says why; the others stay quiet.
        static void Refuse(string message, bool error)
        {
            if (Interlocked.CompareExchange(ref state, Unreachable, Unknown) != Unknown) return;
            if (error)
                Debug.LogError(message);
            else
                Debug.LogWarning(message);
        }
    }
}
