package android.app;

import android.content.Context;
import android.content.pm.PackageManager;

/** The running application: a context with the device's package manager. */
public class Application extends Context {
    private final PackageManager packageManager = new PackageManager();

    public PackageManager getPackageManager() {
        return packageManager;
    }
}
