package android.content.pm;

/** What the package query answers: where the package's native libraries are. */
public class ApplicationInfo {
    public String packageName;
    public int flags;
    public String nativeLibraryDir;
}
