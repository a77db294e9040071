package com.google.cardboard.sdk.qvsagl;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The application's control class as the tests play it: every answer is a
 * static field that a test sets, and every call is counted by method name.
 * A test makes one method throw by naming it in {@link #throwIn}. The keys
 * the property methods receive are kept, so a test sees what reached Java.
 */
public class QvsAglCtrl {
    public static String QVS_LAUNCHER_PKGNAME = "com.kavro.launcher";

    public static boolean persistVexas;
    public static boolean screenOffPause;
    public static String sdkType;
    public static String nativeLibPath;
    public static String soList;
    public static String throwIn;
    public static Object lastContext;
    public static final Map<String, String> properties = new ConcurrentHashMap<>();

    private static final Map<String, AtomicInteger> calls = new ConcurrentHashMap<>();
    private static final List<String> keysReceived = new ArrayList<>();

    private static void enter(String method) {
        calls.computeIfAbsent(method, k -> new AtomicInteger()).incrementAndGet();
        if (method.equals(throwIn)) {
            throw new IllegalStateException("test: " + method + " throws");
        }
    }

    public static int calls(String method) {
        AtomicInteger n = calls.get(method);
        return n == null ? 0 : n.get();
    }

    private static void received(String key) {
        synchronized (keysReceived) {
            keysReceived.add(key);
        }
    }

    /** The keys the property methods received since the last call, in order. */
    public static String[] takeKeysReceived() {
        synchronized (keysReceived) {
            String[] keys = keysReceived.toArray(new String[0]);
            keysReceived.clear();
            return keys;
        }
    }

    public static void printSdkVersion(android.content.Context context) {
        enter("printSdkVersion");
        lastContext = context;
    }

    public static boolean getPersistVexas() {
        enter("getPersistVexas");
        return persistVexas;
    }

    public static boolean isScreenOffPause() {
        enter("isScreenOffPause");
        return screenOffPause;
    }

    public static String GetSDKType() {
        enter("GetSDKType");
        return sdkType;
    }

    public static void setPropertiesValue(String key, String value) {
        received(key);
        enter("setPropertiesValue");
        properties.put(key, value);
    }

    public static String getPropertiesValue(String key) {
        received(key);
        enter("getPropertiesValue");
        return properties.get(key);
    }

    public static String getNativeLibPath() {
        enter("getNativeLibPath");
        return nativeLibPath;
    }

    public static String getSoList() {
        enter("getSoList");
        return soList;
    }
}
