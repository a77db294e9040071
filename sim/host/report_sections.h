// The terminal report's parts that come from the inspectors: the runtime
// (identity, preload list, slots filled and their timing), the XR plug-in
// (entry points, map entries called) and the conformance checks.
#ifndef KAVRO_SIM_HOST_REPORT_SECTIONS_H
#define KAVRO_SIM_HOST_REPORT_SECTIONS_H

#include "host/session_record.h"

namespace kavro::simhost {

void PrintRuntimeSection(const SessionRecord& record);
void PrintPluginSection(const SessionRecord& record);
void PrintConformanceSection(const SessionRecord& record);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_REPORT_SECTIONS_H
