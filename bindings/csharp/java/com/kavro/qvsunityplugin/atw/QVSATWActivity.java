package com.kavro.qvsunityplugin.atw;

import android.app.Activity;
import android.content.Context;
import android.os.Bundle;
import android.os.PowerManager;
import android.view.SurfaceHolder;
import android.view.SurfaceView;
import com.google.cardboard.sdk.qvsagl.QvsAglCtrl;

/**
 * The asynchronous-timewarp activity: it shows a full-screen surface and
 * hands it to libGfxPluginKavroXRLoader.so while it exists. The library
 * implements the two native methods; their names and signatures are fixed.
 * Declare the activity in the app's manifest under this exact name
 * (&lt;activity android:name="com.kavro.qvsunityplugin.atw.QVSATWActivity"
 * android:exported="false"/&gt; in the &lt;application&gt;), and start it
 * from the app: nothing else does, and until it runs the library has no
 * surface and its text getters answer null.
 */
public class QVSATWActivity extends Activity implements SurfaceHolder.Callback {
    static {
        // Binds the native methods below: the runtime looks them up only in
        // libraries loaded through System.loadLibrary by the app's class
        // loader, which a native plug-in loaded by Unity is not.
        System.loadLibrary("GfxPluginKavroXRLoader");
    }

    /** The surface was created: the library takes its window and makes its text buffers. */
    public native void nativeCreateSurface(android.view.Surface surface);

    /** The surface goes away: the library releases its window and its text buffers. */
    public native void nativeDestroySurface(android.view.Surface surface);

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        SurfaceView view = new SurfaceView(this);
        view.getHolder().addCallback(this);
        setContentView(view);
    }

    @Override
    protected void onPause() {
        super.onPause();
        PowerManager power = (PowerManager) getSystemService(Context.POWER_SERVICE);
        QvsAglCtrl.setScreenOffPause(power != null && !power.isInteractive());
    }

    @Override
    protected void onResume() {
        super.onResume();
        QvsAglCtrl.setScreenOffPause(false);
    }

    @Override
    public void surfaceCreated(SurfaceHolder holder) {
        nativeCreateSurface(holder.getSurface());
    }

    @Override
    public void surfaceChanged(SurfaceHolder holder, int format, int width, int height) {}

    @Override
    public void surfaceDestroyed(SurfaceHolder holder) {
        nativeDestroySurface(holder.getSurface());
    }
}
