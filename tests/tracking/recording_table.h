// Installing a fresh table of the recording runtime as runtimeApi. The
// library never frees a table (a call under way may still use it), so tests
// keep every table they replace reachable instead of leaking it.
#ifndef KAVRO_TESTS_TRACKING_RECORDING_TABLE_H
#define KAVRO_TESTS_TRACKING_RECORDING_TABLE_H

#include <vector>

#include "kavroxr/api/runtime_loader.h"
#include "tests/runtime/recording_runtime.h"

namespace support {

// A table filled as recrt::FillAll/FillOnly/SetFilled chose.
inline void InstallRecordingTable() {
  static auto* kept = new std::vector<RuntimeApi*>();
  runtimeApi = recrt::MakeTable();
  kept->push_back(runtimeApi);
}

}  // namespace support

#endif  // KAVRO_TESTS_TRACKING_RECORDING_TABLE_H
