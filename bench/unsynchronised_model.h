// A model of the render frame's five library functions doing exactly their
// per-frame work (table lookups, identity pre-fill, copies to the caller,
// the render cache, the vsync estimate) with no synchronisation at all and
// no exported globals: the least any implementation of that work can cost.
// Weighed against it, the library shows what its consistency costs; weighed
// against the bare slots, the model shows the floor of the render-frame
// ratio. It is a measuring device only, never called by the library, and a
// shared library of its own, as the library is.
#ifndef KAVRO_BENCH_UNSYNCHRONISED_MODEL_H
#define KAVRO_BENCH_UNSYNCHRONISED_MODEL_H

#include "bench/frame_paths.h"

namespace unsynchronised_model {

// The model's functions, reading the benchmark runtime's table from a global
// of the executable.
KAVRO_BENCH_API paths::MapFunctions Direct();

// The same, reading first where the table pointer is, as the library reaches
// the exported runtimeApi (an executable may hold its own copy of that
// variable, so the library reads it through its global offset table).
KAVRO_BENCH_API paths::MapFunctions ThroughAddress();

}  // namespace unsynchronised_model

#endif  // KAVRO_BENCH_UNSYNCHRONISED_MODEL_H
