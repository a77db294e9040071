// The per-frame benchmark runner: runs every comparison group for a number
// of rounds, the members of a group one after another in alternating order,
// and prints a table of medians and spreads and the ratios of the targets,
// all taken from this one run.
//
//   kavro_bench [--quick] [--rounds N] [--min-time SECONDS] [--check] [--only TEXT]
//
// --quick: 3 short rounds, to check that everything still runs. --check:
// exit with status 1 when a target is missed. --only: run only the groups
// whose title contains TEXT (the table then shows only their figures).
//
// The process runs on the CPUs it is allowed (taskset): the benchmarks on
// the first, the render-pose writer thread on the second. This runner lives
// in the kavro_bench_suite shared library; launcher.cpp says why.
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_runtime.h"
#include "bench/comparisons.h"

namespace {

struct Options {
  int rounds = 15;
  double min_time_s = 0.1;
  bool quick = false;
  bool check = false;
  std::string only;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: kavro_bench [--quick] [--rounds N] [--min-time SECONDS] [--check] "
               "[--only TEXT]\n");
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  bool rounds_set = false;
  bool min_time_set = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      o.quick = true;
    } else if (arg == "--check") {
      o.check = true;
    } else if (arg == "--rounds" && i + 1 < argc) {
      o.rounds = std::atoi(argv[++i]);
      rounds_set = true;
    } else if (arg == "--only" && i + 1 < argc) {
      o.only = argv[++i];
    } else if (arg == "--min-time" && i + 1 < argc) {
      o.min_time_s = std::atof(argv[++i]);
      min_time_set = true;
    } else {
      Usage();
    }
  }
  if (o.quick) {
    if (!rounds_set) o.rounds = 3;
    if (!min_time_set) o.min_time_s = 0.005;
  }
  if (o.rounds < 1 || o.min_time_s <= 0) Usage();
  return o;
}

// Keeps each run's time per iteration, by benchmark name.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name;
      if (run.error_occurred) {
        std::fprintf(stderr, "%s failed: %s\n", name.c_str(), run.error_message.c_str());
        std::exit(1);
      }
      times_ns[name].push_back(run.real_accumulated_time * 1e9 /
                               static_cast<double>(run.iterations));
      auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end()) {
        allocations[name] = std::max(allocations[name], static_cast<double>(allocs->second));
      }
    }
  }
  std::map<std::string, std::vector<double>> times_ns;
  std::map<std::string, double> allocations;  // worst run, per iteration
};

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(at));
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

std::string Time(double ns) {
  char text[32];
  if (ns < 1e3) {
    std::snprintf(text, sizeof text, "%.2f ns", ns);
  } else if (ns < 1e6) {
    std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
  }
  return text;
}

// The processor as /proc/cpuinfo names it, with its family and model
// numbers (x86) or part number (ARM), and whether it runs under a hypervisor.
std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  std::string name, family, model, part;
  bool virtual_machine = false;
  auto value = [&line] {
    const size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(colon + 2);
  };
  while (std::getline(in, line) && !line.empty()) {
    if (line.rfind("model name", 0) == 0) name = value();
    if (line.rfind("cpu family", 0) == 0) family = value();
    if (line.rfind("model\t", 0) == 0) model = value();
    if (line.rfind("CPU part", 0) == 0) part = value();
    if (line.rfind("flags", 0) == 0)
      virtual_machine = value().find("hypervisor") != std::string::npos;
  }
  std::string text = name.empty() ? "unknown" : name;
  if (!family.empty()) text += " (family " + family + ", model " + model + ")";
  if (!part.empty()) text += " (part " + part + ")";
  if (virtual_machine) text += ", virtual machine";
  return text;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Registration lines are not what is measured; no per-frame path logs.
void DiscardLogLine(const struct __android_logger_data*, const char*) {}

void PinThisThread(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

}  // namespace

KAVRO_BENCH_API int RunPerFrameBenchmarks(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  // Google Benchmark's own flags stay at their defaults; the runner chooses.
  int no_argc = 1;
  benchmark::Initialize(&no_argc, argv);

  __android_log_set_logger(DiscardLogLine);

  const std::vector<int> cpus = AllowedCpus();
  comparisons::Settings settings{options.min_time_s, -1};
  if (!cpus.empty()) {
    PinThisThread(cpus[0]);
    settings.writer_cpu = cpus.size() > 1 ? cpus[1] : cpus[0];
  }
  comparisons::RegisterAll(settings);

  const std::string load_before = LoadAverage();
  std::vector<comparisons::Group> groups;
  for (const comparisons::Group& group : comparisons::Groups()) {
    if (group.title.find(options.only) != std::string::npos) groups.push_back(group);
  }
  Collector collector;
  for (int round = 0; round < options.rounds; ++round) {
    for (const comparisons::Group& group : groups) {
      std::vector<std::string> order = group.members;
      if (round % 2 == 1) std::reverse(order.begin(), order.end());
      for (const std::string& name : order) {
        if (benchmark::RunSpecifiedBenchmarks(&collector, "^" + name + "(/.*)?$") != 1) {
          std::fprintf(stderr, "no benchmark %s\n", name.c_str());
          return 1;
        }
      }
    }
    std::fprintf(stderr, "round %d of %d done\n", round + 1, options.rounds);
  }

  std::printf("Per-frame paths: %d rounds, %.3f s minimum per run, %s\n", options.rounds,
              options.min_time_s, options.quick ? "quick" : "full");
  std::printf("CPU: %s; %ld online; benchmarks on CPU %d, pose writer on CPU %d\n",
              CpuModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN), cpus.empty() ? -1 : cpus[0],
              settings.writer_cpu);
#ifdef __clang__
  const char* compiler = "clang " __clang_version__;
#else
  const char* compiler = "GCC " __VERSION__;
#endif
  std::printf("Compiler: %s; load average before %s, after %s\n\n", compiler, load_before.c_str(),
              LoadAverage().c_str());

  std::printf("| benchmark | median | IQR | min | max | allocs/iter |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (const comparisons::Group& group : groups) {
    for (const std::string& name : group.members) {
      const std::vector<double>& t = collector.times_ns[name];
      const double median = Quantile(t, 0.5);
      const double iqr = (Quantile(t, 0.75) - Quantile(t, 0.25)) / median * 100.0;
      std::printf("| %s | %s | %.1f%% | %s | %s | %.3g |\n", name.c_str(), Time(median).c_str(),
                  iqr, Time(*std::min_element(t.begin(), t.end())).c_str(),
                  Time(*std::max_element(t.begin(), t.end())).c_str(), collector.allocations[name]);
    }
  }

  std::printf("\n| target | ratio (median of rounds) | range over rounds | limit | |\n");
  std::printf("|---|---:|---:|---:|---|\n");
  bool all_met = true;
  for (const comparisons::Ratio& r : comparisons::Ratios()) {
    const std::vector<double>& num = collector.times_ns[r.numerator];
    const std::vector<double>& den = collector.times_ns[r.denominator];
    if (num.empty() || den.empty()) continue;  // not run (--only)
    std::vector<double> ratios;
    for (size_t i = 0; i < num.size() && i < den.size(); ++i) ratios.push_back(num[i] / den[i]);
    const double median = Quantile(ratios, 0.5);
    const bool met = r.limit == 0 || median <= r.limit;
    all_met = all_met && met;
    char limit[16] = "-";
    if (r.limit != 0) std::snprintf(limit, sizeof limit, "%.2f", r.limit);
    std::printf("| %s | %.3f | %.3f - %.3f | %s | %s |\n", r.target.c_str(), median,
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), limit,
                r.limit == 0 ? "shown" : (met ? "met" : "MISSED"));
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return options.check && !all_met ? 1 : 0;
}
