// A stand-in for the parts of Unity's Editor assembly that the package's
// build check uses, written from Unity's scripting reference, so that the
// tests can compile the check with mcs and run it under Mono.
//
// What is not Unity's: the build report and the plug-in importers are made
// with public constructors, PluginImporter.Installed is the list that
// GetAllImporters answers, and the player settings are plain fields a test
// sets.
using System;
using System.Collections.Generic;

namespace UnityEditor
{
    public enum BuildTarget
    {
        iOS = 9,
        Android = 13,
        StandaloneWindows64 = 19,
        StandaloneLinux64 = 24,
    }

    public enum ScriptingImplementation
    {
        Mono2x = 0,
        IL2CPP = 1,
    }

    [Flags]
    public enum AndroidArchitecture : uint
    {
        None = 0,
        ARMv7 = 1,
        ARM64 = 2,
        X86_64 = 8,
        All = 0xffffffff,
    }

    public enum AndroidSdkVersions
    {
        AndroidApiLevelAuto = 0,
        AndroidApiLevel22 = 22,
        AndroidApiLevel23 = 23,
        AndroidApiLevel24 = 24,
        AndroidApiLevel25 = 25,
        AndroidApiLevel26 = 26,
        AndroidApiLevel27 = 27,
        AndroidApiLevel28 = 28,
        AndroidApiLevel29 = 29,
        AndroidApiLevel30 = 30,
    }

    public sealed partial class PlayerSettings
    {
        static readonly Dictionary<string, ScriptingImplementation> backends =
            new Dictionary<string, ScriptingImplementation>();

        public static ScriptingImplementation GetScriptingBackend(Build.NamedBuildTarget buildTarget)
        {
            ScriptingImplementation backend;
            return backends.TryGetValue(buildTarget.TargetName, out backend) ? backend : ScriptingImplementation.Mono2x;
        }

        public static void SetScriptingBackend(Build.NamedBuildTarget buildTarget, ScriptingImplementation backend)
        {
            backends[buildTarget.TargetName] = backend;
        }

        public sealed partial class Android
        {
            public static AndroidArchitecture targetArchitectures { get; set; }
            public static AndroidSdkVersions minSdkVersion { get; set; }
        }
    }

    public class AssetImporter
    {
        public string assetPath { get; set; }
    }

    public class PluginImporter : AssetImporter
    {
        // Not Unity's: what GetAllImporters answers.
        public static readonly List<PluginImporter> Installed = new List<PluginImporter>();

        readonly HashSet<BuildTarget> platforms = new HashSet<BuildTarget>();
        readonly Dictionary<string, string> data = new Dictionary<string, string>();

        public bool isPreloaded { get; set; }

        public static PluginImporter[] GetAllImporters() { return Installed.ToArray(); }

        public bool GetCompatibleWithPlatform(BuildTarget platform) { return platforms.Contains(platform); }

        public void SetCompatibleWithPlatform(BuildTarget platform, bool enable)
        {
            if (enable)
                platforms.Add(platform);
            else
                platforms.Remove(platform);
        }

        public string GetPlatformData(BuildTarget platform, string key)
        {
            string value;
            return data.TryGetValue(platform + "/" + key, out value) ? value : "";
        }

        public void SetPlatformData(BuildTarget platform, string key, string value)
        {
            data[platform + "/" + key] = value;
        }
    }
}

namespace UnityEditor.Build
{
    public struct NamedBuildTarget
    {
        NamedBuildTarget(string name) { TargetName = name; }

        public string TargetName { get; private set; }

        public static readonly NamedBuildTarget Android = new NamedBuildTarget("Android");
        public static readonly NamedBuildTarget Standalone = new NamedBuildTarget("Standalone");
    }

    public interface IOrderedCallback
    {
        int callbackOrder { get; }
    }

    public interface IPreprocessBuildWithReport : IOrderedCallback
    {
        void OnPreprocessBuild(Reporting.BuildReport report);
    }

    public class BuildFailedException : Exception
    {
        public BuildFailedException(string message) : base(message) { }
        public BuildFailedException(Exception innerException) : base(null, innerException) { }
    }
}

namespace UnityEditor.Build.Reporting
{
    public struct BuildSummary
    {
        public BuildTarget platform { get; set; }
        public string outputPath { get; set; }
    }

    public class BuildReport
    {
        public BuildSummary summary { get; set; }
    }
}
