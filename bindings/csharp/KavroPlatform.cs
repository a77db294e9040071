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

        internal const string LibraryMissing =
            "KavroXR: libGfxPluginKavroXRLoader.so could not be loaded. The package holds it for " +
            "arm64-v8a only: build the player for ARM64 (Player Settings, Target Architectures). " +
            "Until then KavroGlasses and KavroCamera answer with the library's defaults and raise " +
            "no events. ";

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
                Refuse(LibraryMissing + e.Message, true);
            }
            catch (EntryPointNotFoundException e)
            {
                Refuse(LibraryMissing + e.Message, true);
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
