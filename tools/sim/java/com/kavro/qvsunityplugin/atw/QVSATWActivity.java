package com.kavro.qvsunityplugin.atw;

import android.content.Context;
import android.view.Surface;

/**
 * The app's asynchronous-timewarp activity: it hands its render surface to
 * the library when the surface is created and takes it back when it goes.
 */
public class QVSATWActivity extends Context {
    private Surface surface;

    public native void nativeCreateSurface(Surface surface);

    public native void nativeDestroySurface(Surface surface);

    public void surfaceCreated() {
        surface = new Surface();
        nativeCreateSurface(surface);
    }

    public void surfaceDestroyed() {
        if (surface == null) return;
        nativeDestroySurface(surface);
        surface = null;
    }
}
