// The benchmark executable is only this: the benchmarks themselves live in a
// shared library (kavro_bench_suite), as the library's callers do in an
// application (the native XR plug-in, the managed scripts' code, the
// runtime). Calls between shared libraries then have the distances they have
// in an application; from an executable, every call into a shared library
// would cross a gap of terabytes that processors predict less well. The
// allocation hook stays here: it must be part of the executable to come
// before libc's allocator.
int RunPerFrameBenchmarks(int argc, char** argv);  // in kavro_bench_suite

int main(int argc, char** argv) { return RunPerFrameBenchmarks(argc, argv); }
