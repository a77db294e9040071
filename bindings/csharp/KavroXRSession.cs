// The component that runs the glasses for the app's whole life: add it to an
// object of the first scene.
using UnityEngine;

namespace KavroXR
{
    /// <summary>
    /// Runs the glasses for the app: initialises the library once per
    /// process, stays across scene loads, raises the glasses' events on the
    /// main thread every frame, closes at a pause what the app had open (the
    /// head, gesture and phone trackers, the camera preview of
    /// <see cref="KavroCamera"/>) and opens it again at the resume, and shuts
    /// everything down when the app quits.
    /// <para>Add it to one object of the first scene. The object is moved to
    /// the root of the scene and kept when scenes change; a second session
    /// (the same scene loaded again) removes itself.</para>
    /// </summary>
    [DisallowMultipleComponent]
    [AddComponentMenu("XR/Kavro XR Session")]
    public sealed class KavroXRSession : MonoBehaviour
    {
        static KavroXRSession current;

        /// <summary>The session running, or null.</summary>
        public static KavroXRSession Current
        {
            get { return current; }
        }

        void Awake()
        {
            if (current != null)
            {
                Destroy(this);
                return;
            }
            current = this;
            transform.SetParent(null);  // only root objects survive a scene load
            DontDestroyOnLoad(gameObject);
            KavroGlasses.CountDispatcher(true);
            Application.quitting += OnQuitting;
            if (!KavroGlasses.IsInitialized) KavroGlasses.Initialize();
        }

        void Update()
        {
            KavroGlasses.Dispatch();
        }

        // Also called once with false after Awake, which finds nothing paused.
        void OnApplicationPause(bool pauseStatus)
        {
            if (current != this) return;
            if (pauseStatus)
                KavroGlasses.PauseDevices();
            else
                KavroGlasses.ResumeDevices();
        }

        // Unity does not raise quitting for an app that Android ends while it
        // is paused; the pause has closed what was open by then.
        static void OnQuitting()
        {
            KavroGlasses.CloseDevices();
        }

        void OnDestroy()
        {
            if (current != this) return;
            current = null;
            Application.quitting -= OnQuitting;
            KavroGlasses.CountDispatcher(false);
        }
    }
}
