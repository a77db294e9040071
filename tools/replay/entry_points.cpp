// The replay runtime's entry points, declared by kavroxr/runtime_api.h under
// the names the library resolves, and its report: all answered by the
// process's session over the capture that KAVRO_REPLAY_CAPTURE names.
#include <cstring>

#include "kavroxr/runtime_api.h"
#include "tools/capture/capture_clock.h"
#include "tools/replay/replay_report.h"
#include "tools/replay/replay_session.h"

using kavro::replay::ProcessSession;

extern "C" {

int32_t getKavroXRAPIVersion(void) { return ProcessSession().ApiVersion(); }

void getKavroXRRuntimeInfo(RuntimeInfo* info) { ProcessSession().FillRuntimeInfo(info); }

void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo*, int32_t, int32_t) {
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

KAVRO_CHECK_RUNTIME_ENTRY_POINTS();
