package com.kavro.test.capture;

import java.io.File;

/** A context whose getFilesDir answers null. */
public class NullContext {
    public File getFilesDir() {
        return null;
    }
}
