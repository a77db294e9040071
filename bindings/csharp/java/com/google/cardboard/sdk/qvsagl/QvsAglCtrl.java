package com.google.cardboard.sdk.qvsagl;

import android.content.Context;
import android.content.pm.PackageManager;
import android.system.ErrnoException;
import android.system.Os;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The control class that libGfxPluginKavroXRLoader.so asks about the app
 * through JNI. The library finds it by this exact name and calls only the
 * static members below, each by its name and signature; keep them (the
 * package's keep rules do) and change the answers to suit the app.
 *
 * <p>The app holds one class of this name: where the maker ships its own,
 * use that one and leave this out, or the build fails with a duplicate
 * class (when recording, this one replaces the maker's for the build). With
 * this class, the maker's runtime and the libraries it needs first are in
 * the app's native library directory, and the app's native libraries must
 * be extracted at install (android:extractNativeLibs="true").
 *
 * <p>Every method is called on Unity's main thread, the thread that called
 * KavroGlasses.Initialize, except getPersistVexas and the launcher field,
 * which the library also reads on the thread that starts Unity's graphics
 * device.
 */
public class QvsAglCtrl {
    /**
     * The package installed on the device whose native library directory
     * holds the maker's XR plug-in, libQvsNativePlugin.so. Set it to the
     * name the maker gives, and name it in the app manifest's
     * &lt;queries&gt;&lt;package android:name="..."/&gt;&lt;/queries&gt;: an app
     * targeting API level 30 or newer sees no other package without it.
     */
    public static String QVS_LAUNCHER_PKGNAME = "com.example.glasses.launcher";

    /**
     * Libraries the XR runtime needs loaded before it, by file name in the
     * app's native library directory, in load order (empty when it needs
     * none). The maker says which.
     */
    public static final String[] PRELOAD_LIBRARIES = {};

    /**
     * True while the app records its sessions on the glasses with the
     * package's Recording sample, which puts the recording inspector into
     * the app's native libraries as libQvsRuntime.so: getNativeLibPath then
     * names the maker's runtime to the inspector (see makerRuntime) before it
     * answers. Leave it false in a release build.
     */
    public static final boolean RECORD_ON_THE_GLASSES = false;

    /**
     * While recording, the folder where the maker installs its XR runtime,
     * libQvsRuntime.so: the folder the maker's own control class names in
     * its getNativeLibPath. Null: the native library directory of the
     * package QVS_LAUNCHER_PKGNAME, beside the maker's XR plug-in.
     */
    public static String MAKER_RUNTIME_DIR = null;

    /** The environment variable that names the inspected runtime to the inspector. */
    public static final String INSPECTED_RUNTIME_VARIABLE = "KAVRO_INSPECTED_RUNTIME";

    /** The file name of the preload list in the app's files folder. */
    public static final String PRELOAD_LIST = "kavro-preload.txt";

    private static volatile Context appContext;
    private static volatile boolean screenOffPause;
    private static final Map<String, String> properties = new ConcurrentHashMap<>();

    private QvsAglCtrl() {}

    /**
     * Called at every initialisation with the application context, before
     * any other member: the place to keep the context.
     */
    public static void printSdkVersion(Context context) {
        appContext = context;
    }

    /**
     * True only on the maker's Terrabox host device, where the XR runtime and
     * the XR plug-in come from /system/lib64; false on a phone.
     */
    public static boolean getPersistVexas() {
        return false;
    }

    /**
     * True while the app is paused with the screen off: the library then
     * leaves the head and gesture trackers open when asked to close them.
     */
    public static boolean isScreenOffPause() {
        return screenOffPause;
    }

    /** Called by the timewarp activity when it pauses and resumes. */
    public static void setScreenOffPause(boolean pausedWithScreenOff) {
        screenOffPause = pausedWithScreenOff;
    }

    /** The SDK type the app reports; null or empty reads as "qvs". */
    public static String GetSDKType() {
        return "qvs";
    }

    /** Keeps a property value the scripts hand over. */
    public static void setPropertiesValue(String key, String value) {
        if (key == null || value == null) return;
        properties.put(key, value);
    }

    /** A property value, or null when there is none. */
    public static String getPropertiesValue(String key) {
        return key == null ? null : properties.get(key);
    }

    /**
     * The app's native library directory, without a trailing "/": the XR
     * runtime (or, while recording, the inspector) is loaded from it as
     * libQvsRuntime.so. Never null.
     *
     * <p>While recording, it first names the maker's runtime to the
     * inspector, in the process environment variable
     * KAVRO_INSPECTED_RUNTIME: the inspector loads that runtime at the
     * library's first call to it, which brings no Java env to ask; the
     * library makes that call on this thread, once it has loaded the
     * inspector from the folder this method names.
     */
    public static String getNativeLibPath() {
        Context context = appContext;
        if (context == null) return "";
        if (RECORD_ON_THE_GLASSES) {
            String maker = makerRuntime(context);
            if (maker != null) {
                try {
                    Os.setenv(INSPECTED_RUNTIME_VARIABLE, maker, true);
                } catch (ErrnoException e) {
                    // The inspector then looks beside itself and logs where.
                }
            }
        }
        String dir = context.getApplicationInfo().nativeLibraryDir;
        return dir == null ? "" : dir;
    }

    /**
     * The path of the maker's runtime: libQvsRuntime.so in MAKER_RUNTIME_DIR,
     * else in the launcher package's native library directory; null when
     * that package is not installed.
     */
    static String makerRuntime(Context context) {
        String dir = MAKER_RUNTIME_DIR;
        if (dir == null) {
            PackageManager packages = context.getPackageManager();
            if (packages == null) return null;
            try {
                dir = packages.getApplicationInfo(QVS_LAUNCHER_PKGNAME, 0).nativeLibraryDir;
            } catch (PackageManager.NameNotFoundException e) {
                return null;
            }
            if (dir == null) return null;
        }
        return dir + "/libQvsRuntime.so";
    }

    /**
     * The absolute path of the preload list, written into the app's files
     * folder: a text file of library file names separated by white space,
     * each a file in the folder getNativeLibPath names. The library opens
     * the path as given. It must exist, even empty: without it the library
     * loads no runtime at all. Never null.
     */
    public static String getSoList() {
        Context context = appContext;
        if (context == null) return "";
        File list = new File(context.getFilesDir(), PRELOAD_LIST);
        try (Writer out = new OutputStreamWriter(new FileOutputStream(list), StandardCharsets.UTF_8)) {
            for (String name : PRELOAD_LIBRARIES) {
                out.write(name);
                out.write('\n');
            }
        } catch (IOException e) {
            return "";
        }
        return list.getPath();
    }
}
