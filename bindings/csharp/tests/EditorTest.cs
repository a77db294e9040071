// The package's Editor build check against the UnityEditor stand-in: a
// project the glasses can run builds, each thing they cannot run with is
// refused with its own message, and builds for other platforms are left
// alone.
using System;
using System.Collections.Generic;
using KavroXR.Editor;
using UnityEditor;
using UnityEditor.Build;
using UnityEditor.Build.Reporting;
using static Checks;

static class EditorTest
{
    static PluginImporter Plugin(string path, BuildTarget platform, string cpu, bool preloaded = false)
    {
        var plugin = new PluginImporter { assetPath = path, isPreloaded = preloaded };
        plugin.SetCompatibleWithPlatform(platform, true);
        plugin.SetPlatformData(platform, "CPU", cpu);
        return plugin;
    }

    const string PackageLibrary =
        "Packages/com.kavro.xrloader/Runtime/Plugins/Android/arm64-v8a/libGfxPluginKavroXRLoader.so";
    const string CxxRuntime = "Assets/Plugins/Android/arm64-v8a/libc++_shared.so";

    // A project the glasses run: IL2CPP, ARM64 (beside ARMv7), API level 26,
    // one C++ runtime, the package's library preloaded.
    static void SoundProject()
    {
        PlayerSettings.SetScriptingBackend(NamedBuildTarget.Android, ScriptingImplementation.IL2CPP);
        PlayerSettings.Android.targetArchitectures = AndroidArchitecture.ARMv7 | AndroidArchitecture.ARM64;
        PlayerSettings.Android.minSdkVersion = AndroidSdkVersions.AndroidApiLevel26;
        PluginImporter.Installed.Clear();
        PluginImporter.Installed.Add(Plugin(PackageLibrary, BuildTarget.Android, "ARM64", true));
        PluginImporter.Installed.Add(Plugin(CxxRuntime, BuildTarget.Android, "ARM64"));
        // Not for Android ARM64, so not counted: a desktop build of the runtime.
        PluginImporter.Installed.Add(Plugin("Assets/Plugins/x86_64/libc++_shared.so", BuildTarget.StandaloneLinux64,
                                            "x86_64"));
    }

    // The build's refusal, or null when it passes.
    static string Build(BuildTarget platform)
    {
        var report = new BuildReport { summary = new BuildSummary { platform = platform, outputPath = "out.apk" } };
        try
        {
            new KavroAndroidBuildCheck().OnPreprocessBuild(report);
            return null;
        }
        catch (BuildFailedException e)
        {
            return e.Message;
        }
    }

    struct Refusal
    {
        public string Label;
        public Action Breaks;
        public string Says;
    }

    static int Main()
    {
        Run("build check", () =>
        {
            SoundProject();
            Equal(null, Build(BuildTarget.Android), "build check: a project the glasses run builds");
            Check(new KavroAndroidBuildCheck().callbackOrder <= 0, "build check: runs early");

            var refusals = new List<Refusal>
            {
                new Refusal { Label = "Mono", Says = "The scripting backend is Mono: set it to IL2CPP",
                              Breaks = () => PlayerSettings.SetScriptingBackend(NamedBuildTarget.Android,
                                                                                ScriptingImplementation.Mono2x) },
                new Refusal { Label = "ARMv7 only", Says = "ARM64 is not among the target architectures",
                              Breaks = () => PlayerSettings.Android.targetArchitectures = AndroidArchitecture.ARMv7 },
                new Refusal { Label = "API level 25", Says = "The minimum API level is 25: set it to 26",
                              Breaks = () => PlayerSettings.Android.minSdkVersion =
                                                 AndroidSdkVersions.AndroidApiLevel25 },
                new Refusal { Label = "automatic API level", Says = "The minimum API level is automatic",
                              Breaks = () => PlayerSettings.Android.minSdkVersion =
                                                 AndroidSdkVersions.AndroidApiLevelAuto },
                new Refusal { Label = "no C++ runtime", Says = "No libc++_shared.so for arm64-v8a is in the project",
                              Breaks = () => PluginImporter.Installed.RemoveAll(p => p.assetPath == CxxRuntime) },
                new Refusal { Label = "a C++ runtime for ARMv7 only",
                              Says = "No libc++_shared.so for arm64-v8a is in the project",
                              Breaks = () => PluginImporter.Installed.Find(p => p.assetPath == CxxRuntime)
                                                 .SetPlatformData(BuildTarget.Android, "CPU", "ARMv7") },
                new Refusal { Label = "two C++ runtimes",
                              Says = "2 copies of libc++_shared.so are imported for Android ARM64 (" + CxxRuntime +
                                     ", Packages/com.maker.xr/Runtime/libc++_shared.so)",
                              Breaks = () => PluginImporter.Installed.Add(
                                           Plugin("Packages/com.maker.xr/Runtime/libc++_shared.so",
                                                  BuildTarget.Android, "AnyCPU")) },
                new Refusal { Label = "the library not preloaded",
                              Says = PackageLibrary + " is imported without \"Load on startup\"",
                              Breaks = () => PluginImporter.Installed[0].isPreloaded = false },
                new Refusal { Label = "two copies of the library",
                              Says = "2 copies of libGfxPluginKavroXRLoader.so are imported for Android ARM64",
                              Breaks = () => PluginImporter.Installed.Add(
                                           Plugin("Assets/Plugins/Android/libGfxPluginKavroXRLoader.so",
                                                  BuildTarget.Android, "ARM64", true)) },
            };
            foreach (Refusal refusal in refusals)
            {
                SoundProject();
                refusal.Breaks();
                string said = Build(BuildTarget.Android);
                Check(said != null && said.StartsWith("The XR glasses cannot run this build:\n- ") &&
                          said.Contains(refusal.Says) && said.Split('\n').Length == 2,
                      "build check: refuses " + refusal.Label + " with its reason alone", said ?? "built");
                Equal(null, Build(BuildTarget.StandaloneWindows64),
                      "build check: leaves a desktop build alone (" + refusal.Label + ")");
            }

            // Every reason at once.
            SoundProject();
            foreach (Refusal refusal in refusals.GetRange(0, 3)) refusal.Breaks();
            string all = Build(BuildTarget.Android);
            Check(all != null && all.Split('\n').Length == 4, "build check: names every reason", all ?? "built");
        });
        return Summary();
    }
}
