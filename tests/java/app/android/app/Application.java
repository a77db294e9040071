package android.app;

import android.content.pm.PackageManager;

/** The application object; a test makes its package manager null through the static flag. */
public class Application extends android.content.Context {
    public static boolean noPackageManager;

    private final PackageManager packageManager = new PackageManager();

    public PackageManager getPackageManager() {
        return noPackageManager ? null : packageManager;
    }
}
