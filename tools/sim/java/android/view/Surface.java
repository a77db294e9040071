package android.view;

/** A render surface; on the desktop nothing draws into it. */
public class Surface {
    private static int created;
    private final int id;

    public Surface() {
        id = ++created;
    }

    @Override
    public String toString() {
        return "Surface(" + id + ")";
    }
}
