// The final report on the terminal; summary.txt, the same figures as
// "key value" lines for scripts and the end-to-end test; and
// conformance.xml, the inspectors' checks as JUnit XML.
#ifndef KAVRO_SIM_HOST_REPORT_H
#define KAVRO_SIM_HOST_REPORT_H

#include <string>

#include "tools/sim/host/session_record.h"

namespace kavro::simhost {

// Lines at error priority that are expected: the USB handler's two lines.
bool IsUsbHandlerLine(const std::string& tag, const std::string& text);

// The session's problems (failed conformance checks, JNI warnings,
// unexpected error lines, pose differences); empty for a clean session.
std::vector<std::string> SessionProblems(const SessionRecord& record);

// The exit code of a session that ran to its end: kExitHung when its
// watchdog ended it, kExitProblems from its first problem on, else
// kExitClean.
int SessionExitCode(const SessionRecord& record);

// The terminal report, in reading order: the verdict and each failed check
// with its first offending values, then the notes, then the figures. The
// whole of it goes to report.txt in out_dir; the terminal gets a brief one
// of at most kBriefReportLines lines (the main figures and where the whole
// report is), or the whole with --report full.
inline constexpr size_t kBriefReportLines = 40;
void PrintReport(const SessionRecord& record, const std::string& out_dir);
bool WriteSummary(const SessionRecord& record, const std::string& path, std::string* error);
bool WriteConformanceXml(const SessionRecord& record, const std::string& path, std::string* error);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_REPORT_H
