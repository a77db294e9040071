package com.google.cardboard.sdk.qvsagl;

import android.content.Context;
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
 * <p>Every method is called on Unity's main thread, the thread that called
 * KavroGlasses.Initialize, except getPersistVexas and the launcher field,
 * which the library also reads on the thread that starts Unity's graphics
 * device.
 */
public class QvsAglCtrl {
    /**
     * The package installed on the device whose native library directory
     * holds the maker's XR plug-in, libQvsNativePlugin.so. Set it to the
     * name the maker gives.
     */
    public static String QVS_LAUNCHER_PKGNAME = "com.example.glasses.launcher";

    /**
     * Libraries the XR runtime needs loaded before it, by file name in the
     * app's native library directory, in load order (empty when it needs
     * none). The maker says which.
     */
    public static final String[] PRELOAD_LIBRARIES = {};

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
     * runtime is loaded from it as libQvsRuntime.so. Never null.
     */
    public static String getNativeLibPath() {
        Context context = appContext;
        if (context == null) return "";
        String dir = context.getApplicationInfo().nativeLibraryDir;
        return dir == null ? "" : dir;
    }

    /**
     * The path of the preload list, a text file of library names separated
     * by white space. It must exist, even empty: without it the library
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
