// Heap allocations made by the calling thread, counted by a hook on the C
// allocator that the executable linking allocation_counter.cpp installs for
// the whole process (the library's operator new and malloc calls included).
#ifndef KAVRO_BENCH_ALLOCATION_COUNTER_H
#define KAVRO_BENCH_ALLOCATION_COUNTER_H

#include <cstdint>
#include <functional>

namespace alloc_count {

// Exported by the executable, for the shared libraries of the benchmark.
// Allocation calls (malloc, calloc, realloc and the aligned forms) made on
// this thread since it started.
__attribute__((visibility("default"))) uint64_t OnThisThread();

// The allocations this thread made while work ran.
inline uint64_t During(const std::function<void()>& work) {
  const uint64_t before = OnThisThread();
  work();
  return OnThisThread() - before;
}

}  // namespace alloc_count

#endif  // KAVRO_BENCH_ALLOCATION_COUNTER_H
