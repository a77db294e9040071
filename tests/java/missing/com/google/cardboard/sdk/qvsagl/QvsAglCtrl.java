package com.google.cardboard.sdk.qvsagl;

/** A control class that offers none of the members the library asks for. */
public class QvsAglCtrl {
    public static int calls(String method) {
        return 0;
    }
}
