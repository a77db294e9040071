#include "tests/inspector/report_reader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tools/inspector/inspector_report.h"

namespace inspector_test {
namespace {

// The first word of rest, and rest after it and one space.
std::string TakeWord(std::string* rest) {
  const size_t space = rest->find(' ');
  std::string word = rest->substr(0, space);
  *rest = space == std::string::npos ? std::string() : rest->substr(space + 1);
  return word;
}

SlotLine ReadTimes(std::istringstream& fields) {
  SlotLine line;
  fields >> line.calls >> line.median_ns >> line.p99_ns >> line.max_ns >> line.threads;
  return line;
}

}  // namespace

Report ParseReport(const std::string& text) {
  Report report;
  report.text = text;
  std::istringstream lines(text);
  std::string line;
  bool header = false, end = false;
  while (std::getline(lines, line)) {
    std::string rest = line;
    const std::string key = TakeWord(&rest);
    if (key == "kavro-inspector-report") {
      header = rest == "1";
    } else if (key == "end") {
      end = true;
    } else if (key.rfind("runtime.", 0) == 0 || key.rfind("recording.", 0) == 0) {
      report.values[key] = rest;
    } else if (key == "figure") {
      const std::string name = TakeWord(&rest);
      report.values[name] = rest;
    } else if (key == "slot") {
      std::istringstream fields(rest);
      int index;
      std::string name, state;
      fields >> index >> name >> state;
      SlotLine slot = ReadTimes(fields);
      slot.state = state;
      report.slots[name] = slot;
    } else if (key == "handler") {
      std::istringstream fields(rest);
      std::string name;
      fields >> name;
      report.handlers[name] = ReadTimes(fields);
    } else if (key == "check") {
      const std::string name = TakeWord(&rest);
      const std::string status = TakeWord(&rest);
      report.check_order.push_back(name);
      report.checks[name] = CheckLine{status, rest};
    } else if (key == "note") {
      const std::string name = TakeWord(&rest);
      report.notes[name] = rest;
    } else {
      ADD_FAILURE() << "unknown report line: " << line;
    }
  }
  report.complete = header && end;
  return report;
}

Report ReportOf(void* handle) {
  const auto report_fn =
      reinterpret_cast<KavroInspectorReportFn>(dlsym(handle, "kavroInspectorReport"));
  EXPECT_NE(report_fn, nullptr);
  if (report_fn == nullptr) return Report{};
  const size_t length = report_fn(nullptr, 0);
  std::string text(length + 1, '\0');
  EXPECT_EQ(report_fn(text.data(), text.size()), length);
  text.resize(length);
  return ParseReport(text);
}

}  // namespace inspector_test
