// The reports' grammar as the inspectors and the replay runtime write it:
// text, one item a line, fields separated by one space, the last field of a
// line free text escaped to one line (text_escape.h); a header line naming
// the report and its version first, "end" last. report_reading.h reads it
// back.
#ifndef KAVRO_TOOLS_FOUNDATION_REPORT_WRITING_H
#define KAVRO_TOOLS_FOUNDATION_REPORT_WRITING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavro::tools {

// The header lines of the three reports.
inline constexpr char kInspectorReportHeader[] = "kavro-inspector-report 1";
inline constexpr char kPluginInspectorReportHeader[] = "kavro-plugin-inspector-report 1";
inline constexpr char kReplayReportHeader[] = "kavro-replay-report 1";
inline constexpr char kReportEnd[] = "end";

// printf-style text: a piece longer than 511 bytes is cut there; report
// lines are far shorter.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The formatted text and a line end, appended to out.
void AppendLine(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A report's line "KEY TEXT", the text (a runtime's or a path) escaped to
// one line.
void AppendTextLine(std::string* out, const char* key, const std::string& text);

// A report's check line, "check NAME STATUS TEXT", and its note line,
// "note NAME NOTE" (none for an empty note); the texts escaped to one line.
void AppendCheck(std::string* out, const std::string& name, const char* status,
                 const std::string& text, const std::string& note = "");

// A timing line, "HEAD CALLS MEDIAN_NS P99_NS MAX_NS THREADS".
struct TimingFigures {
  uint64_t calls = 0;
  int64_t median_ns = 0;
  int64_t p99_ns = 0;
  int64_t max_ns = 0;
  int threads = 0;
};
void AppendTimingLine(std::string* out, const char* head, const TimingFigures& figures);

// One bucket of a latency histogram: the calls that took from low_ns up to
// but not including high_ns.
struct HistogramBucket {
  int64_t low_ns = 0;
  int64_t high_ns = 0;
  uint64_t count = 0;
};
// A histogram's fields, "LOW-HIGH:COUNT ...", one per bucket in the order
// given (the buckets with calls, shortest first); "" for none.
std::string HistogramFields(const std::vector<HistogramBucket>& buckets);
// A histogram line, "HEAD LOW-HIGH:COUNT ...".
void AppendHistogramLine(std::string* out, const char* head,
                         const std::vector<HistogramBucket>& buckets);

// The body of a report's exported function, size_t report(char* buffer,
// size_t capacity): copies at most capacity - 1 bytes of the report and a
// terminating zero into buffer (nothing when capacity is 0) and returns the
// report's whole length, so that a caller whose buffer was too small can
// call again with a larger one.
size_t ExportReport(const std::string& report, char* buffer, size_t capacity);

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_REPORT_WRITING_H
