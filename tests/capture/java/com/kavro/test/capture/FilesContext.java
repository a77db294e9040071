package com.kavro.test.capture;

import java.io.File;

/** A context that answers getFilesDir as an app's context does, from the folder it is given. */
public class FilesContext {
    private final String dir;

    public FilesContext(String dir) {
        this.dir = dir;
    }

    public File getFilesDir() {
        return new File(dir);
    }
}
