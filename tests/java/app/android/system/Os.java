package android.system;

/**
 * The framework's system calls as the tests play them: setenv only, bound
 * by the test that needs it to the process's own setenv (RegisterNatives).
 */
public final class Os {
    private Os() {}

    public static native void setenv(String name, String value, boolean overwrite)
            throws ErrnoException;
}
