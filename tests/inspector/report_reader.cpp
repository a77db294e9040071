/*
 * Turns the inspector's text report into maps that tests query by name. ReportOf finds the report
 * function in a loaded library, fetches the text and hands it to ParseReport, which files each
 * line by its keyword. An unknown keyword is recorded as a test failure, and parsing goes on.
 */
#include "tests/inspector/report_reader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tools/foundation/report_reading.h"
#include "tools/inspector/inspector_report.h"

namespace inspector_test {
namespace {

SlotLine TimesOf(const std::string& fields) {
  const kavro::tools::TimingFigures figures = kavro::tools::ReadTimingFigures(fields);
  SlotLine line;
  line.calls = figures.calls;
  line.median_ns = figures.median_ns;
  line.p99_ns = figures.p99_ns;
  line.max_ns = figures.max_ns;
  line.threads = figures.threads;
  return line;
}

}  // namespace

Report ParseReport(const std::string& text) {
  using kavro::tools::TakeWord;
  Report report;
  report.text = text;
  report.complete = kavro::tools::ReadReport(
      text, kavro::tools::kInspectorReportHeader, [&](const std::string& key, std::string rest) {
        if (key.rfind("runtime.", 0) == 0 || key.rfind("recording.", 0) == 0) {
          report.values[key] = rest;
        } else if (key == "figure") {
          const std::string name = TakeWord(&rest);
          report.values[name] = rest;
        } else if (key == "slot") {
          // Each TakeWord takes a word off the front of rest, so these calls must follow the field
          // order; the timing figures remain.
          TakeWord(&rest);  // the index
          const std::string name = TakeWord(&rest);
          const std::string state = TakeWord(&rest);
          SlotLine slot = TimesOf(rest);
          slot.state = state;
          report.slots[name] = slot;
        } else if (key == "handler") {
          const std::string name = TakeWord(&rest);
          report.handlers[name] = TimesOf(rest);
        } else if (key == "slot_histogram" || key == "handler_histogram") {
          const std::string name = TakeWord(&rest);
          // find, unlike operator[], adds no empty entry when a histogram comes before its timing
          // line.
          auto& lines = key == "slot_histogram" ? report.slots : report.handlers;
          const auto line = lines.find(name);
          if (line == lines.end()) {
            ADD_FAILURE() << key << " before its timing line: " << name;
          } else {
            line->second.histogram = kavro::tools::ReadHistogram(rest);
          }
        } else if (key == "check") {
          const kavro::tools::CheckFields check = kavro::tools::ReadCheck(rest);
          // The map sorts by name, so this vector keeps the report's order; a repeated name is
          // listed twice here, but checks holds only its last result.
          report.check_order.push_back(check.name);
          report.checks[check.name] = CheckLine{check.status, check.text};
        } else if (key == "note") {
          const std::string name = TakeWord(&rest);
          report.notes[name] = rest;
        } else {
          ADD_FAILURE() << "unknown report line: " << key << " " << rest;
        }
      });
  return report;
}

Report ReportOf(void* handle) {
  const auto report_fn =
      reinterpret_cast<KavroInspectorReportFn>(dlsym(handle, "kavroInspectorReport"));
  EXPECT_NE(report_fn, nullptr);
  // EXPECT_NE does not return on failure, so this keeps the null pointer from being called.
  if (report_fn == nullptr) return Report{};
  const size_t length = report_fn(nullptr, 0);
  // The extra byte is room for the terminator: a length of 10 gives 11 bytes, cut back to 10
  // before parsing.
  std::string text(length + 1, '\0');
  EXPECT_EQ(report_fn(text.data(), text.size()), length);
  text.resize(length);
  return ParseReport(text);
}

}  // namespace inspector_test
