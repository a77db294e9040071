// The inspector's wrappers around the benchmark runtime's slots: a copy of
// its table with the wrappers put in as the inspector puts them in after
// the environment call, against the table itself.
#include "bench/inspector_wrapper.h"

#include <benchmark/benchmark.h>

#include "bench/bench_runtime.h"
#include "inspector/slot_wrappers.h"

namespace inspector_wrapper {
namespace {

const RuntimeApi* Wrapped() {
  static const RuntimeApi* table = [] {
    auto* copy = new RuntimeApi(
        *bench_runtime::TrivialSlotsTable());  // kept, as the library keeps its table
    kavro::inspector::InstallSlotWrappers(copy);
    return copy;
  }();
  return table;
}

void Pose(benchmark::State& state, const RuntimeApi* table) {
  int64_t stamp = 5'000'000'000;
  for (auto _ : state) {
    RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
    benchmark::DoNotOptimize(table->getHeadPose(stamp++, &pose));
    benchmark::DoNotOptimize(pose);
  }
}

void Vsync(benchmark::State& state, const RuntimeApi* table) {
  for (auto _ : state) benchmark::DoNotOptimize(table->getVsyncData());
}

}  // namespace

void Register(double min_time_s, std::vector<comparisons::Group>* groups,
              std::vector<comparisons::Ratio>* ratios) {
  struct Member {
    const char* name;
    void (*run)(benchmark::State&);
  };
  const Member members[] = {
      {"inspector/getHeadPose/wrapped", [](benchmark::State& s) { Pose(s, Wrapped()); }},
      {"inspector/getHeadPose/bare_slot",
       [](benchmark::State& s) { Pose(s, bench_runtime::TrivialSlotsTable()); }},
      {"inspector/getVsyncData/wrapped", [](benchmark::State& s) { Vsync(s, Wrapped()); }},
      {"inspector/getVsyncData/bare_slot",
       [](benchmark::State& s) { Vsync(s, bench_runtime::TrivialSlotsTable()); }},
  };
  comparisons::Group group{"Inspector wrapper", {}};
  for (const Member& m : members) {
    benchmark::RegisterBenchmark(m.name, m.run)
        ->MinTime(min_time_s)
        ->UseRealTime()
        ->Unit(benchmark::kNanosecond);
    group.members.push_back(m.name);
  }
  groups->push_back(group);
  ratios->push_back({"Inspector wrapper / bare slot, getHeadPose", "inspector/getHeadPose/wrapped",
                     "inspector/getHeadPose/bare_slot", 0});
  ratios->push_back({"Inspector wrapper / bare slot, getVsyncData",
                     "inspector/getVsyncData/wrapped", "inspector/getVsyncData/bare_slot", 0});
}

}  // namespace inspector_wrapper
