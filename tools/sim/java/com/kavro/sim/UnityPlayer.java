package com.kavro.sim;

import android.app.ActivityThread;
import android.app.Application;
import android.content.pm.PackageManager;
import com.google.cardboard.sdk.qvsagl.QvsAglCtrl;
import com.kavro.qvsunityplugin.atw.QVSATWActivity;

/**
 * The simulated app's start: it installs the packages, loads the library as
 * a Unity app's Java side does (System.load, so JNI_OnLoad runs and the
 * activity's native methods resolve against it), and then runs the session
 * inside {@link #runSession}, a native method of an app class, as Unity's
 * main thread runs the managed scripts: there FindClass sees the app's
 * classes.
 */
public final class UnityPlayer {
    private UnityPlayer() {}

    /** The host's session, given the application context and the activity. */
    static native void runSession(Application application, QVSATWActivity activity);

    public static void start(String libraryPath, String appLibDir, String preloadList,
                             String launcherLibDir, boolean terrabox) {
        QvsAglCtrl.configure(appLibDir, preloadList, terrabox);
        PackageManager.install(QvsAglCtrl.QVS_LAUNCHER_PKGNAME, launcherLibDir);
        Application application = new Application();
        ActivityThread.attach(application);
        System.load(libraryPath);
        runSession(application, new QVSATWActivity());
    }
}
