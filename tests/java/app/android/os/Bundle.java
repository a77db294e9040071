package android.os;

/** Saved activity state; nothing is kept. */
public final class Bundle {}
