package android.view;

import android.content.Context;
import java.util.ArrayList;
import java.util.List;

/**
 * A view with a surface of its own. Not the framework's: create() and
 * destroy() make the surface appear and go as the window system would, for a
 * test.
 */
public class SurfaceView extends View {
    private final List<SurfaceHolder.Callback> callbacks = new ArrayList<>();
    private final Surface surface = new Surface();
    private final SurfaceHolder holder = new SurfaceHolder() {
        @Override
        public void addCallback(SurfaceHolder.Callback callback) {
            callbacks.add(callback);
        }

        @Override
        public Surface getSurface() {
            return surface;
        }
    };

    public SurfaceView(Context context) {
        super(context);
    }

    public SurfaceHolder getHolder() {
        return holder;
    }

    public void create() {
        for (SurfaceHolder.Callback callback : callbacks) callback.surfaceCreated(holder);
        for (SurfaceHolder.Callback callback : callbacks) callback.surfaceChanged(holder, 1, 1920, 1080);
    }

    public void destroy() {
        for (SurfaceHolder.Callback callback : callbacks) callback.surfaceDestroyed(holder);
    }
}
