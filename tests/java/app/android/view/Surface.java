package android.view;

/** The activity's render surface: the library only hands it to the window layer. */
public class Surface {
}
