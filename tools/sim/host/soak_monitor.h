// The soak session's memory watch, driven by the frame loop: every few
// seconds (and at the settle time) it reads resident memory from
// /proc/self/status, the library's heap and glibc's heap statistics, prints
// one line, appends one row to soak.csv and keeps the figures the verdict
// needs. It keeps no list of its samples.
#ifndef KAVRO_SIM_HOST_SOAK_MONITOR_H
#define KAVRO_SIM_HOST_SOAK_MONITOR_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/sim/host/soak_figures.h"

namespace kavro::simhost {

class SoakMonitor {
 public:
  // csv_path: the file for the samples; a file that cannot be written is
  // noted (csv_error) and the soak goes on.
  SoakMonitor(double soak_seconds, const std::string& csv_path);
  ~SoakMonitor();
  SoakMonitor(const SoakMonitor&) = delete;
  SoakMonitor& operator=(const SoakMonitor&) = delete;

  // Called after each frame: samples when a sample is due at this time.
  void Tick(double time_s, int64_t frames);
  // The last sample, at the end of the frame loop.
  void Finish(double time_s, int64_t frames);

  const SoakFigures& figures() const { return figures_; }
  const std::string& csv_error() const { return csv_error_; }

  // The memory figures of this process now (time and frames left at 0).
  static MemorySample Measure();

 private:
  void Take(double time_s, int64_t frames);

  SoakFigures figures_;
  double next_sample_s_ = 0;
  bool settle_sampled_ = false;
  std::FILE* csv_ = nullptr;
  std::string csv_error_;
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SOAK_MONITOR_H
