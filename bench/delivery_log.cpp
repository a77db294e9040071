/*
 * Times writing one line to the simulator's delivery log against formatting a sensor line into a
 * plain stdio stream. Register hands the benchmarks to the comparison harness by name, and each
 * run writes into a scratch folder that outlives its open file, so the file is closed before the
 * folder is removed.
 */
#include "bench/delivery_log.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sim/host/delivery_log.h"

namespace delivery_log {
namespace {

using kavro::simhost::DeliveryLog;

// A folder of its own under TMPDIR, removed with its files afterwards.
struct ScratchFolder {
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; TMPDIR=/data gives /data/kavro-bench-delivery- plus six
    // characters that mkdtemp fills in place.
    path = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
           "/kavro-bench-delivery-XXXXXX";
    // An empty path marks failure, and the destructor then removes nothing.
    if (mkdtemp(path.data()) == nullptr) path.clear();
  }
  ~ScratchFolder() {
    if (path.empty()) return;
    // rmdir only removes an empty folder, so every file a benchmark creates must be listed here;
    // unlinking an absent one merely fails.
    for (const char* name : {"/events.csv", "/camera-frames.csv", "/buffered.csv"})
      unlink((path + name).c_str());
    rmdir(path.c_str());
  }
  std::string path;
};

const uint64_t kSensorWords[4] = {0x3f8000003e800000ull, 0xbf000000ull, 0x1234567890ull,
                                  0x7fc00000ull};

void LoggedLine(benchmark::State& state, bool frame) {
  ScratchFolder folder;
  std::string error;
  if (folder.path.empty() || !DeliveryLog::Open(folder.path, &error)) {
    state.SkipWithError("the delivery log does not open");
    return;
  }
  for (auto _ : state) {
    if (frame) {
      DeliveryLog::Frame("nv21", 640, 480, 460800, 0x0123456789abcdefull, 1234567890123);
    } else {
      DeliveryLog::Words("sensor", kSensorWords, 4);
    }
  }
  DeliveryLog::Close(&error);
}

void BufferedLine(benchmark::State& state) {
  ScratchFolder folder;
  std::FILE* file = std::fopen((folder.path + "/buffered.csv").c_str(), "w");
  if (file == nullptr) {
    state.SkipWithError("no scratch file");
    return;
  }
  for (auto _ : state) {
    std::fputs("sensor", file);
    // Without zero padding, the line reads
    // sensor,0x3f8000003e800000,0xbf000000,0x1234567890,0x7fc00000.
    for (const uint64_t word : kSensorWords) std::fprintf(file, ",0x%" PRIx64, word);
    std::fputc('\n', file);
  }
  // Flushes of a full buffer fall inside the timed loop; this last one does not.
  std::fclose(file);
}

}  // namespace

void Register(std::vector<comparisons::Group>* groups, std::vector<comparisons::Ratio>* ratios) {
  comparisons::Group group{"Delivery log", {}};
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
  } members[] = {
      {"delivery_log/sensor_line", [](benchmark::State& s) { LoggedLine(s, false); }},
      {"delivery_log/camera_frame_line", [](benchmark::State& s) { LoggedLine(s, true); }},
      {"delivery_log/sensor_line_fully_buffered", BufferedLine},
  };
  for (const auto& m : members) {
    comparisons::Add(m.name, m.run);
    group.members.push_back(m.name);
  }
  groups->push_back(group);
  // Both names must match entries in members exactly.
  ratios->push_back({"Delivery log line / the same line fully buffered", "delivery_log/sensor_line",
                     "delivery_log/sensor_line_fully_buffered", 0});
}

}  // namespace delivery_log
