// The cost of a line of the simulator's comparison files, written as it
// comes and handed to the kernel line by line: one group of the per-frame
// benchmarks (see comparisons.h).
#ifndef KAVRO_BENCH_DELIVERY_LOG_H
#define KAVRO_BENCH_DELIVERY_LOG_H

#include <vector>

#include "bench/comparisons.h"

namespace delivery_log {

// Registers the group "Delivery log": a sensor event's line and a camera
// frame's line of the delivery log (each handed to the kernel as it ends),
// and the sensor line into a fully buffered stream, as the log wrote it
// before.
void Register(std::vector<comparisons::Group>* groups, std::vector<comparisons::Ratio>* ratios);

}  // namespace delivery_log

#endif  // KAVRO_BENCH_DELIVERY_LOG_H
