// The display's vertical sync: a vsync every 1/refresh seconds on the boot
// clock from the environment call on. Now and then (vsync 50 of every 97)
// the display misses one: the latest vsync reported stays the previous one
// until the next is due, so a reader sees a gap of two periods.
#include <atomic>
#include <cmath>

#include "tools/sim/runtime/sim_runtime.h"

namespace kavro::simrt {
namespace {

constexpr int64_t kSkipEvery = 97;
constexpr int64_t kSkipPhase = 50;

std::atomic<int64_t> g_epoch_ns{0};
std::atomic<double> g_period_ns{1e9 / 60.0};
std::atomic<int64_t> g_last_skipped_index{-1};
std::atomic<int64_t> g_skipped{0};

int64_t VsyncTime(int64_t index) {
  return g_epoch_ns.load() + std::llround(static_cast<double>(index) * g_period_ns.load());
}

int64_t GetVsyncData() {
  const int64_t epoch = g_epoch_ns.load();
  const double period = g_period_ns.load();
  const int64_t now = BootTimeNs();
  if (now < epoch) return epoch;
  int64_t index = static_cast<int64_t>(std::floor(static_cast<double>(now - epoch) / period));
  // The index may round onto a vsync that is not yet due.
  while (index > 0 && VsyncTime(index) > now) --index;
  if (index % kSkipEvery == kSkipPhase) {
    int64_t expected = g_last_skipped_index.load();
    if (expected != index && g_last_skipped_index.compare_exchange_strong(expected, index)) {
      g_skipped.fetch_add(1);
    }
    --index;
  }
  return VsyncTime(index);
}

}  // namespace

void StartVsync(int32_t refresh_hz) {
  g_period_ns.store(1e9 / static_cast<double>(refresh_hz));
  g_epoch_ns.store(BootTimeNs());
  g_last_skipped_index.store(-1);
}

int64_t VsyncsSkipped() { return g_skipped.load(); }

void FillVsync(RuntimeApi* table) { table->getVsyncData = &GetVsyncData; }

}  // namespace kavro::simrt
