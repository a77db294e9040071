// The Unity layer where the glasses cannot be reached: compiled for the
// Editor, and compiled for an Android player but run without the library (as
// on a device whose processor the package holds no library for). Every member
// answers with the library's defaults and throws nothing, and one message
// through UnityEngine.Debug says why.
using System;
using KavroXR;
using UnityEngine;
using static Checks;

static class LayerUnavailableTest
{
#if UNITY_EDITOR
    const string Reason = "LogWarning: KavroXR: the glasses are reachable only in an Android player";
#else
    const string Reason = "LogError: KavroXR: libGfxPluginKavroXRLoader.so could not be loaded";
#endif

    static bool Identity(Pose pose)
    {
        return pose.position.x == 0f && pose.position.y == 0f && pose.position.z == 0f && pose.rotation.x == 0f &&
               pose.rotation.y == 0f && pose.rotation.z == 0f && pose.rotation.w == 1f;
    }

    static int Main()
    {
        Run("defaults", Defaults);
        string[] messages = UnityEngine.Debug.TakeMessages();
        Check(messages.Length == 1 && messages[0].StartsWith(Reason), "IsAvailable: says once why",
              string.Join("|", messages));
#if !UNITY_EDITOR
        // A library that cannot be loaded is missing from the player or
        // misses a library it needs: the message names both causes.
        Check(messages.Length == 1 && messages[0].Contains("ARM64") && messages[0].Contains("libc++_shared.so"),
              "IsAvailable: names what to check", string.Join("|", messages));
#endif
        return Summary();
    }

    static void Defaults()
    {
        Equal(false, KavroGlasses.IsAvailable, "IsAvailable: false");
        KavroGlasses.Initialize();
        KavroGlasses.Initialize(IntPtr.Zero);
        Equal(0L, KavroGlasses.BootTimeNs, "BootTimeNs: 0");
        Check(Identity(KavroGlasses.GetHeadPose(123)), "GetHeadPose: the identity");
        Pose pose;
        long stamp;
        Check(!KavroGlasses.TryGetRenderPose(out pose, out stamp) && Identity(pose) && stamp == 0,
              "TryGetRenderPose: none");
        Check(Identity(KavroGlasses.GetPhonePose()), "GetPhonePose: the identity");
        KavroGlasses.OpenHeadTracker();
        KavroGlasses.CloseHeadTracker();
        KavroGlasses.RecenterHead();
        KavroGlasses.OpenPhoneTracker();
        KavroGlasses.ClosePhoneTracker();
        KavroGlasses.RecenterPhone();
        Equal(false, KavroGlasses.IsUsbConnected, "IsUsbConnected: false");
        Equal(0, KavroGlasses.GlassProductId, "GlassProductId: 0");
        Check(KavroGlasses.GlassName == null && KavroGlasses.GlassTypeId == null && KavroGlasses.GlassSeed == null &&
              KavroGlasses.GlassSerialNumber == null && KavroGlasses.GlassFirmwareVersion == null,
              "GlassName: the texts are null");
        Equal(80, KavroGlasses.Brightness, "Brightness: 80");
        KavroGlasses.Brightness = 10;
        Equal("qvs", KavroGlasses.SdkType, "SdkType: qvs");
        Equal(null, KavroGlasses.GetProperty("mode"), "GetProperty: null");
        KavroGlasses.SetProperty("mode", "on");

        Action<bool> onUsb = connected => { };
        KavroGlasses.UsbStatusChanged += onUsb;
        KavroGlasses.BrightnessChanged += brightness => { };
        KavroGlasses.SensorUpdated += sample => { };
        KavroGlasses.RotationUpdated += sample => { };
        KavroGlasses.QueueEvents = true;
        Equal(0, KavroGlasses.DispatchEvents(), "DispatchEvents: nothing");
        KavroGlasses.UsbStatusChanged -= onUsb;

        KavroCamera.StartPreview();
        Equal(false, KavroCamera.IsPreviewing, "IsPreviewing: false");
        CameraFrameInfo info;
        Check(!KavroCamera.TryGetLatestFrame(out info), "TryGetLatestFrame: none");
        Equal(0, KavroCamera.CopyLatestFrame(new byte[4]), "CopyLatestFrame: nothing");
        Texture2D texture = null;
        Check(!KavroCamera.UpdateTexture(ref texture) && texture == null, "UpdateTexture: nothing");
        KavroCamera.StopPreview();
        KavroGlasses.Shutdown();
    }
}
