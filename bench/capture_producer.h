// The recorder's cost to the threads that record: one group of the
// per-frame benchmarks (see comparisons.h).
#ifndef KAVRO_BENCH_CAPTURE_PRODUCER_H
#define KAVRO_BENCH_CAPTURE_PRODUCER_H

#include <vector>

#include "bench/comparisons.h"

namespace capture_producer {

// Registers the group "Capture producer": appending a pose slot call, a
// vsync slot call, a sensor event and a 640x480 NV21 camera frame, a record
// dropped by a full queue, and bare memcpys of the frame into memory as
// large as the queue, drained between batches as the queue is, and not.
void Register(std::vector<comparisons::Group>* groups, std::vector<comparisons::Ratio>* ratios);

}  // namespace capture_producer

#endif  // KAVRO_BENCH_CAPTURE_PRODUCER_H
