package android.content.pm;

/**
 * The package manager as the tests play it: one installed package with a
 * native library directory, both set by the test. Every other package name
 * throws {@link NameNotFoundException}. The last question is recorded.
 */
public class PackageManager {
    /** Not any real flag value: the library must read it, not build it in. */
    public static int GET_SHARED_LIBRARY_FILES = 0x5a40;

    public static String installedPackage = "com.kavro.launcher";
    public static String installedLibraryDir;

    public static int applicationInfoCalls;
    public static String lastPackageName;
    public static int lastFlags;

    /** Thrown for a package that is not installed. */
    public static class NameNotFoundException extends Exception {
        private static final long serialVersionUID = 1L;

        public NameNotFoundException(String name) {
            super(name);
        }
    }

    public ApplicationInfo getApplicationInfo(String packageName, int flags)
            throws NameNotFoundException {
        applicationInfoCalls++;
        lastPackageName = packageName;
        lastFlags = flags;
        if (packageName == null || !packageName.equals(installedPackage)) {
            throw new NameNotFoundException(packageName);
        }
        ApplicationInfo info = new ApplicationInfo();
        info.nativeLibraryDir = installedLibraryDir;
        return info;
    }
}
