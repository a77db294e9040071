// A library that opens but offers none of the runtime's entry points, for a
// session in which the library must fall back to its defaults everywhere.
extern "C" {
__attribute__((visibility("default"))) int kavroSimNotARuntime = 1;
}
