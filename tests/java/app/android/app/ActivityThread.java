package android.app;

/**
 * The framework's activity thread as the tests play it: one current thread
 * with one application. A test makes an answer null through the static
 * flags, and reads how often the library asked for the current thread.
 */
public final class ActivityThread {
    public static boolean noCurrentThread;
    public static boolean noApplication;
    public static int currentActivityThreadCalls;

    private static final ActivityThread current = new ActivityThread();
    private final Application application = new Application();

    private ActivityThread() {}

    public static ActivityThread currentActivityThread() {
        currentActivityThreadCalls++;
        return noCurrentThread ? null : current;
    }

    public Application getApplication() {
        return noApplication ? null : application;
    }
}
