package android.content;

/** The application context: the library only keeps it and asks it for the app's class loader. */
public class Context {
    public ClassLoader getClassLoader() {
        return Context.class.getClassLoader();
    }
}
