// The benchmarks of the per-frame paths and the comparisons between them.
//
// A group is a set of benchmarks whose repetitions are interleaved: each
// round runs every member once, in alternating order, so that each ratio is
// taken between runs made next to each other in time. A ratio is the median,
// over the rounds, of numerator / denominator within one round.
#ifndef KAVRO_BENCH_COMPARISONS_H
#define KAVRO_BENCH_COMPARISONS_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"

namespace comparisons {

struct Group {
  std::string title;
  std::vector<std::string> members;  // benchmark names
};

struct Ratio {
  std::string target;       // what is compared
  std::string numerator;    // benchmark name
  std::string denominator;  // benchmark name
  double limit;             // the ratio the target allows; 0 for figures shown only
};

struct Settings {
  double min_time_s;  // per run of one benchmark
  int writer_cpu;     // CPU of the render-pose writer thread, -1 for any
};

// Registers every benchmark with Google Benchmark.
void RegisterAll(const Settings& settings);

// Reports the allocations the benchmark's thread made per iteration, as
// the counter "allocs", when it goes out of scope.
class CountAllocations {
 public:
  explicit CountAllocations(benchmark::State& state)
      : state_(state), start_(alloc_count::OnThisThread()) {}
  ~CountAllocations() {
    state_.counters["allocs"] =
        benchmark::Counter(static_cast<double>(alloc_count::OnThisThread() - start_),
                           benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  uint64_t start_;
};

// Registers one benchmark as the suite runs each: for at least the run's
// minimum time (RegisterAll's settings), in real time, in nanoseconds.
void Add(const std::string& name, std::function<void(benchmark::State&)> run);

const std::vector<Group>& Groups();
const std::vector<Ratio>& Ratios();

}  // namespace comparisons

#endif  // KAVRO_BENCH_COMPARISONS_H
