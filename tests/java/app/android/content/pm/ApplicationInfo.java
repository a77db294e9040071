package android.content.pm;

/** What the package manager knows of an installed package; only its library directory is read. */
public class ApplicationInfo {
    public String nativeLibraryDir;
}
