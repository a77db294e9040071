// The terminal report's lines: a label in a column of its own and the text
// after it, and the formatting the report's parts share.
#ifndef KAVRO_SIM_HOST_REPORT_LINES_H
#define KAVRO_SIM_HOST_REPORT_LINES_H

#include <string>
#include <vector>

namespace kavro::simhost {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Join(const std::vector<std::string>& items, const char* separator);
// A duration for people: ns, us or ms.
std::string Duration(int64_t ns);

// A line under a label, and a further line under the same label: on the
// terminal, or into the lines of the ReportLines in scope.
void Row(const char* label, const std::string& text);
void More(const std::string& text);

// Collects the Row and More lines of the calls in its scope (on its thread)
// instead of printing them.
class ReportLines {
 public:
  ReportLines();
  ~ReportLines();
  ReportLines(const ReportLines&) = delete;
  ReportLines& operator=(const ReportLines&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }
  void Add(std::string line) { lines_.push_back(std::move(line)); }

 private:
  std::vector<std::string> lines_;
  ReportLines* outer_;
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_REPORT_LINES_H
