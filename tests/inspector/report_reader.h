// The inspector's report (tools/inspector/inspector_report.h) read back: its
// values, slot lines, checks and notes by name.
#ifndef KAVRO_TESTS_INSPECTOR_REPORT_READER_H
#define KAVRO_TESTS_INSPECTOR_REPORT_READER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/foundation/report_writing.h"

namespace inspector_test {

struct SlotLine {
  std::string state;  // "filled" or "empty"
  uint64_t calls = 0;
  int64_t median_ns = 0;
  int64_t p99_ns = 0;
  int64_t max_ns = 0;
  int threads = 0;
  std::vector<kavro::tools::HistogramBucket> histogram;  // from its histogram line
};

struct CheckLine {
  std::string status;
  std::string text;
};

struct Report {
  std::string text;
  bool complete = false;                      // header and end line present
  std::map<std::string, std::string> values;  // runtime.*, recording.* and figure NAME
  std::map<std::string, SlotLine> slots;      // by slot name
  std::map<std::string, SlotLine> handlers;   // by handler name
  std::vector<std::string> check_order;
  std::map<std::string, CheckLine> checks;
  std::map<std::string, std::string> notes;
};

Report ParseReport(const std::string& text);
// The report of the inspector loaded as `handle`.
Report ReportOf(void* handle);

}  // namespace inspector_test

#endif  // KAVRO_TESTS_INSPECTOR_REPORT_READER_H
