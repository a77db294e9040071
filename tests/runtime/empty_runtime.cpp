// A runtime library that opens but offers none of the three entry points.
extern "C" {
__attribute__((visibility("default"))) int kavroEmptyRuntimeMarker = 1;
}
