// The package's sample: an object that moves with the wearer's head, and a
// RawImage that shows the glasses' camera.
using KavroXR;
using UnityEngine;
using UnityEngine.UI;

namespace KavroXR.Samples
{
    /// <summary>Puts the head pose on this object's transform and the
    /// glasses' camera image on a RawImage. Starts a
    /// <see cref="KavroXRSession"/> when the scene has none.</summary>
    public class KavroGlassesView : MonoBehaviour
    {
        /// <summary>Where the camera image goes; none shows no image.</summary>
        public RawImage cameraImage;

        Texture2D cameraTexture;

        void Awake()
        {
            if (KavroXRSession.Current == null) new GameObject("Kavro XR Session").AddComponent<KavroXRSession>();
        }

        void OnEnable()
        {
            KavroGlasses.UsbStatusChanged += OnUsbStatusChanged;
            KavroGlasses.OpenHeadTracker();
            if (cameraImage != null) KavroCamera.StartPreview(CameraDataType.Argb);
        }

        void Update()
        {
            Pose head;
            if (KavroGlasses.TryGetRenderPose(out head))  // false until the first frame was rendered
            {
                transform.localPosition = head.position;
                transform.localRotation = head.rotation;
            }
            if (cameraImage != null && KavroCamera.UpdateTexture(ref cameraTexture))
            {
                cameraImage.texture = cameraTexture;
                // The frame's first row is the picture's top: show it upside down.
                cameraImage.uvRect = new Rect(0f, 1f, 1f, -1f);
            }
        }

        void OnUsbStatusChanged(bool connected)  // on the main thread
        {
            Debug.Log(connected ? "Glasses connected" : "Glasses disconnected");
        }

        void OnDisable()
        {
            KavroGlasses.UsbStatusChanged -= OnUsbStatusChanged;
            KavroCamera.StopPreview();
            KavroGlasses.CloseHeadTracker();
        }
    }
}
