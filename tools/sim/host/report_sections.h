// The terminal report's parts that come from the inspectors: the runtime
// (identity, preload list, slots filled and their timing), the XR plug-in
// (entry points, map entries called) and the conformance checks; and those
// about the session's capture: the replay (from the replay runtime's
// report) and the recording (from the inspector's).
#ifndef KAVRO_SIM_HOST_REPORT_SECTIONS_H
#define KAVRO_SIM_HOST_REPORT_SECTIONS_H

#include <cstdio>
#include <string>
#include <vector>

#include "tools/sim/host/session_record.h"

namespace kavro::simhost {

void PrintRuntimeSection(const SessionRecord& record);
void PrintPluginSection(const SessionRecord& record);
void PrintConformanceSection(const SessionRecord& record);

// A cut or corrupt capture and the misses of a replay are notes, not
// problems: a replay asked more by another script is no fault of the
// session. A recording asked for that did not happen is a problem.
std::vector<std::string> CaptureNotes(const SessionRecord& record);
std::vector<std::string> CaptureProblems(const SessionRecord& record);
void PrintCaptureSections(const SessionRecord& record);
// The replay_* and recording_* keys of summary.txt.
void WriteCaptureSummary(const SessionRecord& record, std::FILE* file);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_REPORT_SECTIONS_H
