package com.google.cardboard.sdk.qvsagl;

import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The simulated app's control class. Its answers describe the app as the
 * simulator installed it: {@link #configure} is called once by the host
 * before the library is loaded. Every call is counted for the report.
 */
public class QvsAglCtrl {
    /** The launcher package whose native library directory holds the XR plug-in. */
    public static String QVS_LAUNCHER_PKGNAME = "com.kavro.launcher";

    private static String nativeLibPath = "";
    private static String soList = "";
    private static boolean terrabox;
    private static final Map<String, String> properties = new ConcurrentHashMap<>();
    private static final Map<String, AtomicInteger> calls = new ConcurrentHashMap<>();

    private QvsAglCtrl() {}

    public static void configure(String libPath, String preloadList, boolean onTerrabox) {
        nativeLibPath = libPath;
        soList = preloadList;
        terrabox = onTerrabox;
    }

    private static void count(String method) {
        calls.computeIfAbsent(method, k -> new AtomicInteger()).incrementAndGet();
    }

    /** "name count" pairs of every method the library called, sorted by name. */
    public static String callSummary() {
        StringBuilder out = new StringBuilder();
        for (Map.Entry<String, AtomicInteger> e : new TreeMap<>(calls).entrySet()) {
            if (out.length() > 0) out.append(' ');
            out.append(e.getKey()).append(' ').append(e.getValue().get());
        }
        return out.toString();
    }

    public static void printSdkVersion(android.content.Context context) {
        count("printSdkVersion");
    }

    public static boolean getPersistVexas() {
        count("getPersistVexas");
        return terrabox;
    }

    public static boolean isScreenOffPause() {
        count("isScreenOffPause");
        return false;
    }

    public static String GetSDKType() {
        count("GetSDKType");
        return "qvs-desktop";
    }

    public static void setPropertiesValue(String key, String value) {
        count("setPropertiesValue");
        properties.put(key, value);
    }

    public static String getPropertiesValue(String key) {
        count("getPropertiesValue");
        return properties.get(key);
    }

    public static String getNativeLibPath() {
        count("getNativeLibPath");
        return nativeLibPath;
    }

    public static String getSoList() {
        count("getSoList");
        return soList;
    }
}
