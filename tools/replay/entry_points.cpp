// The replay runtime's entry points, declared by kavroxr/runtime_api.h under
// the names the library resolves, and its report: all answered by the
// process's session over the capture that KAVRO_REPLAY_CAPTURE names.
#include "kavroxr/runtime_api.h"
#include "tools/foundation/boot_clock.h"
#include "tools/foundation/report_writing.h"
#include "tools/replay/replay_report.h"
#include "tools/replay/replay_session.h"

using kavro::replay::ProcessSession;

extern "C" {

int32_t getKavroXRAPIVersion(void) { return ProcessSession().ApiVersion(); }

void getKavroXRRuntimeInfo(RuntimeInfo* info) { ProcessSession().FillRuntimeInfo(info); }

void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo*, int32_t, int32_t) {
  ProcessSession().Environment(table, kavro::tools::BootTimeNs());
}

size_t kavroReplayReport(char* buffer, size_t capacity) {
  return kavro::tools::ExportReport(ProcessSession().Report(), buffer, capacity);
}

long long kavroReplayDeliveriesDue(const char* kind) {
  return ProcessSession().DeliveriesDue(kind);
}

}  // extern "C"

KAVRO_CHECK_RUNTIME_ENTRY_POINTS();
