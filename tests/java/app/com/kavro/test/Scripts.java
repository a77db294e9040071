package com.kavro.test;

/**
 * Stands in for the managed scripts' thread: the tests run their calls into
 * the library from inside {@link #invoke}, a native method of an app class,
 * as Unity's main thread does, so that FindClass sees the app's classes.
 */
public final class Scripts {
    private Scripts() {}

    static native void invoke(long body);

    public static void run(long body) {
        invoke(body);
    }

    /** Loads a native library as the app would, so that its JNI_OnLoad runs. */
    public static void load(String path) {
        System.load(path);
    }
}
