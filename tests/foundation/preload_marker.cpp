// A library the preload list names; it only has to be loadable.
extern "C" {
__attribute__((visibility("default"))) int kavroPreloadMarker = 1;
}
