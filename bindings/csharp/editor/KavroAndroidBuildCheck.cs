// Stops an Android player build the glasses cannot run, before it starts,
// with what to change: the scripting backend, the target architectures, the
// minimum API level, the NDK's shared C++ runtime the app must carry exactly
// once, and the package's library as it must be imported.
using System.Collections.Generic;
using System.IO;
using UnityEditor;
using UnityEditor.Build;
using UnityEditor.Build.Reporting;

namespace KavroXR.Editor
{
    /// <summary>The package's check of Android player builds: it fails a
    /// build the glasses cannot run, through BuildFailedException, with every
    /// reason found.</summary>
    public sealed class KavroAndroidBuildCheck : IPreprocessBuildWithReport
    {
        /// <summary>The lowest Android API level the library runs on (Android
        /// 8.0).</summary>
        public const int MinimumApiLevel = 26;

        const string Library = "libGfxPluginKavroXRLoader.so";
        const string CxxRuntime = "libc++_shared.so";

        /// <summary>Early among the build's checks.</summary>
        public int callbackOrder
        {
            get { return 0; }
        }

        /// <summary>Checks an Android player build; other builds pass.</summary>
        public void OnPreprocessBuild(BuildReport report)
        {
            if (report.summary.platform != BuildTarget.Android) return;
            List<string> problems = Problems();
            if (problems.Count > 0)
                throw new BuildFailedException("The XR glasses cannot run this build:\n- " +
                                               string.Join("\n- ", problems.ToArray()));
        }

        /// <summary>What stops the glasses from running an Android build of the
        /// project as it is set up now; empty when nothing does.</summary>
        public static List<string> Problems()
        {
            var problems = new List<string>();
            if (PlayerSettings.GetScriptingBackend(NamedBuildTarget.Android) != ScriptingImplementation.IL2CPP)
                problems.Add("The scripting backend is Mono: set it to IL2CPP (Player Settings > Other Settings > " +
                             "Scripting Backend). Android ARM64 players need IL2CPP, and the package's library " +
                             "exists for ARM64 only.");
            if ((PlayerSettings.Android.targetArchitectures & AndroidArchitecture.ARM64) == 0)
                problems.Add("ARM64 is not among the target architectures: tick it (Player Settings > Other " +
                             "Settings > Target Architectures). The package's library exists for ARM64 only.");
            int api = (int)PlayerSettings.Android.minSdkVersion;
            if (api < MinimumApiLevel)
                problems.Add("The minimum API level is " +
                             (api == 0 ? "automatic (the lowest this Unity version supports)" : api.ToString()) +
                             ": set it to " + MinimumApiLevel + " (Android 8.0) or higher (Player Settings > " +
                             "Other Settings > Minimum API Level). The library is built for API level " +
                             MinimumApiLevel + ".");

            var runtimes = new List<string>();
            var libraries = new List<PluginImporter>();
            foreach (PluginImporter plugin in PluginImporter.GetAllImporters())
            {
                string name = Path.GetFileName(plugin.assetPath);
                if (!ForAndroidArm64(plugin)) continue;
                if (name == CxxRuntime) runtimes.Add(plugin.assetPath);
                if (name == Library) libraries.Add(plugin);
            }
            if (runtimes.Count == 0)
                problems.Add("No " + CxxRuntime + " for arm64-v8a is in the project: the library and the maker's " +
                             "XR plug-in need the NDK's shared C++ runtime. Add the NDK's arm64-v8a " + CxxRuntime +
                             " (from an NDK at least as new as the newest that built the app's native libraries) " +
                             "under Assets/Plugins/Android/, imported for Android with CPU ARM64.");
            else if (runtimes.Count > 1)
                problems.Add(runtimes.Count + " copies of " + CxxRuntime + " are imported for Android ARM64 (" +
                             string.Join(", ", runtimes.ToArray()) + "): the Gradle build fails on two files of " +
                             "the same name. Keep one, from the newest NDK, and disable Android for the others.");
            if (libraries.Count > 1)
                problems.Add(libraries.Count + " copies of " + Library + " are imported for Android ARM64: keep " +
                             "only the package's.");
            foreach (PluginImporter library in libraries)
                if (!library.isPreloaded)
                    problems.Add(library.assetPath + " is imported without \"Load on startup\": Unity then loads " +
                                 "it after the graphics device has started, and the maker's XR plug-in never " +
                                 "starts. Tick \"Load on startup\" in its import settings.");
            return problems;
        }

        static bool ForAndroidArm64(PluginImporter plugin)
        {
            if (!plugin.GetCompatibleWithPlatform(BuildTarget.Android)) return false;
            string cpu = plugin.GetPlatformData(BuildTarget.Android, "CPU");
            return cpu == "ARM64" || cpu == "AnyCPU";
        }
    }
}
