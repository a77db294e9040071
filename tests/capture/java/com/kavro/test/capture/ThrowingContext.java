package com.kavro.test.capture;

import java.io.File;

/** A context whose getFilesDir throws, as a context in a broken state may. */
public class ThrowingContext {
    public File getFilesDir() {
        throw new IllegalStateException("no files folder");
    }
}
