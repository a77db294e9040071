package android.app;

import android.content.Context;
import android.os.Bundle;
import android.view.View;

/** An activity as its subclasses see it: the lifecycle calls and its content view. */
public class Activity extends Context {
    private View content;

    protected void onCreate(Bundle savedInstanceState) {}

    protected void onPause() {}

    protected void onResume() {}

    public void setContentView(View view) {
        content = view;
    }

    /** Not the framework's: the view the activity shows, for a test. */
    public View contentView() {
        return content;
    }
}
