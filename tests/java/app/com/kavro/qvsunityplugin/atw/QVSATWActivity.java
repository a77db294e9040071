package com.kavro.qvsunityplugin.atw;

import android.view.Surface;

/**
 * The application's timewarp activity as far as the library sees it: two
 * native methods it calls when its render surface appears and goes away. The
 * static helpers let the tests make those calls from Java, as the activity
 * would.
 */
public class QVSATWActivity {
    native void nativeCreateSurface(Surface surface);

    native void nativeDestroySurface(Surface surface);

    public static void surfaceCreated(QVSATWActivity activity, Surface surface) {
        activity.nativeCreateSurface(surface);
    }

    public static void surfaceDestroyed(QVSATWActivity activity, Surface surface) {
        activity.nativeDestroySurface(surface);
    }
}
