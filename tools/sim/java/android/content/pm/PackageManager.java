package android.content.pm;

import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/** The packages installed on the simulated device, by name. */
public class PackageManager {
    public static final int GET_SHARED_LIBRARY_FILES = 0x400;

    /** Thrown for a package that is not installed, as on a device. */
    public static class NameNotFoundException extends Exception {
        private static final long serialVersionUID = 1L;

        public NameNotFoundException(String name) {
            super(name);
        }
    }

    private static final Map<String, String> nativeLibraryDirs = new ConcurrentHashMap<>();

    /** Installs a package whose native libraries are in the given directory. */
    public static void install(String packageName, String nativeLibraryDir) {
        nativeLibraryDirs.put(packageName, nativeLibraryDir);
    }

    public ApplicationInfo getApplicationInfo(String packageName, int flags) throws NameNotFoundException {
        String dir = nativeLibraryDirs.get(packageName);
        if (dir == null) throw new NameNotFoundException(packageName);
        ApplicationInfo info = new ApplicationInfo();
        info.packageName = packageName;
        info.flags = flags;
        info.nativeLibraryDir = dir;
        return info;
    }
}
