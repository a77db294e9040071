// The replay runtime's entry points, under the names the library resolves,
// and its report: all answered by the process's session over the capture
// that KAVRO_REPLAY_CAPTURE names.
#include "replay/entry_points.h"

#include <cstring>

#include "capture/capture_clock.h"
#include "replay/replay_report.h"
#include "replay/replay_session.h"

using kavro::replay::ProcessSession;

extern "C" {

KAVRO_REPLAY_EXPORT int32_t getKavroXRAPIVersion(void) { return ProcessSession().ApiVersion(); }

KAVRO_REPLAY_EXPORT void getKavroXRRuntimeInfo(RuntimeInfo* info) {
  ProcessSession().FillRuntimeInfo(info);
}

KAVRO_REPLAY_EXPORT void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo*, int32_t,
                                                int32_t) {
  ProcessSession().Environment(table, kavro::capture::BootTimeNs());
}

size_t kavroReplayReport(char* buffer, size_t capacity) {
  const std::string report = ProcessSession().Report();
  if (buffer != nullptr && capacity > 0) {
    const size_t n = report.size() < capacity - 1 ? report.size() : capacity - 1;
    std::memcpy(buffer, report.data(), n);
    buffer[n] = '\0';
  }
  return report.size();
}

long long kavroReplayDeliveriesDue(const char* kind) {
  return ProcessSession().DeliveriesDue(kind);
}

}  // extern "C"
