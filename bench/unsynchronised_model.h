// A model of the render frame's five library functions doing exactly their
// per-frame work (table lookups, identity pre-fill, copies to the caller,
// the render cache, the vsync estimate) with no synchronisation at all and
// no exported globals: the least any implementation of that work can cost.
// Weighed against it, the library shows what its consistency costs; weighed
// against the bare slots, the model shows the floor of the render-frame
// ratio. It is a measuring device only, never called by the library.
#ifndef KAVRO_BENCH_UNSYNCHRONISED_MODEL_H
#define KAVRO_BENCH_UNSYNCHRONISED_MODEL_H

#include "bench/frame_paths.h"

namespace unsynchronised_model {

// The model's functions, reading the benchmark runtime's table.
paths::MapFunctions Functions();

}  // namespace unsynchronised_model

#endif  // KAVRO_BENCH_UNSYNCHRONISED_MODEL_H
