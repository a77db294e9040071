package android.app;

/** The app's main thread object; the library reaches the application through it. */
public final class ActivityThread {
    private static ActivityThread current;
    private final Application application;

    private ActivityThread(Application application) {
        this.application = application;
    }

    /** Called once by the simulated app when it starts. */
    public static synchronized void attach(Application application) {
        current = new ActivityThread(application);
    }

    public static synchronized ActivityThread currentActivityThread() {
        return current;
    }

    public Application getApplication() {
        return application;
    }
}
