package android.content;

/** The part of an Android context the library uses: the app's class loader. */
public class Context {
    public ClassLoader getClassLoader() {
        return getClass().getClassLoader();
    }
}
