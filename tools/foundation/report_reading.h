// The reports' grammar (report_writing.h) read back: a report's text asked
// of its exported function, its lines by key, and the fields of the lines
// every report shares. Lines a reader does not know (a later version's) are
// its own to leave out.
#ifndef KAVRO_TOOLS_FOUNDATION_REPORT_READING_H
#define KAVRO_TOOLS_FOUNDATION_REPORT_READING_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/foundation/report_writing.h"

namespace kavro::tools {

// The text of a report exported as size_t report(char* buffer, size_t
// capacity) (ExportReport); a report that grew between the calls is asked
// for again.
template <typename Fn>
std::string ReportText(Fn report) {
  std::string text;
  for (size_t length = report(nullptr, 0);;) {
    text.assign(length + 1, '\0');
    const size_t whole = report(text.data(), text.size());
    if (whole <= length) {
      text.resize(whole);
      return text;
    }
    length = whole;
  }
}

// The first word of rest, and rest after it and one space.
std::string TakeWord(std::string* rest);

// Hands each line between the header line `header` and the end line to
// on_line as its key (the first word) and the rest after one space. True
// when the text holds both the header and the end line: a report that was
// not cut.
bool ReadReport(const std::string& text, const char* header,
                const std::function<void(const std::string& key, std::string rest)>& on_line);

// The figures after a timing line's head ("CALLS MEDIAN_NS P99_NS MAX_NS
// THREADS"); fields missing stay 0.
TimingFigures ReadTimingFigures(const std::string& fields);

// The buckets of a histogram's fields ("LOW-HIGH:COUNT ..."); a field that
// does not read so is left out.
std::vector<HistogramBucket> ReadHistogram(const std::string& fields);

// A check line's fields after "check": its name, status and text.
struct CheckFields {
  std::string name;
  std::string status;
  std::string text;
};
CheckFields ReadCheck(std::string rest);

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_REPORT_READING_H
