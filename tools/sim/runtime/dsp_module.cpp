// Stands in for the DSP module an app's preload list names: the library loads
// it before the runtime, and the simulated runtime checks that it did.
extern "C" {
__attribute__((visibility("default"))) int kavroSimDspModule = 1;
}
