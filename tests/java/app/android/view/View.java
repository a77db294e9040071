package android.view;

import android.content.Context;

/** A view; only its context is kept. */
public class View {
    private final Context context;

    public View(Context context) {
        this.context = context;
    }

    public Context getContext() {
        return context;
    }
}
