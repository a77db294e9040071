package android.os;

/** The power service: whether the screen is on, as a test sets it. */
public final class PowerManager {
    public boolean interactive = true;

    public boolean isInteractive() {
        return interactive;
    }
}
