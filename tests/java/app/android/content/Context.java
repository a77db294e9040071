package android.content;

import android.content.pm.ApplicationInfo;
import android.content.pm.PackageManager;
import java.io.File;

/**
 * The application context: the library only keeps it and asks it for the
 * app's class loader. The app's own Java code asks it for its native library
 * directory, its files folder and the power service, which the static fields
 * give (set by a test), and for the package manager.
 */
public class Context {
    public static final String POWER_SERVICE = "power";

    public static String nativeLibraryDir;
    public static String filesDir;
    public static Object powerService;

    public ClassLoader getClassLoader() {
        return Context.class.getClassLoader();
    }

    public ApplicationInfo getApplicationInfo() {
        ApplicationInfo info = new ApplicationInfo();
        info.nativeLibraryDir = nativeLibraryDir;
        return info;
    }

    public PackageManager getPackageManager() {
        return new PackageManager();
    }

    public File getFilesDir() {
        return new File(filesDir);
    }

    public Object getSystemService(String name) {
        return POWER_SERVICE.equals(name) ? powerService : null;
    }
}
