#include "tools/foundation/report_writing.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tools/foundation/text_escape.h"

namespace kavro::tools {
namespace {

constexpr size_t kPieceBytes = 512;

std::string FormatList(const char* format, va_list args) {
  char text[kPieceBytes];
  std::vsnprintf(text, sizeof(text), format, args);
  return text;
}

}  // namespace

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatList(format, args);
  va_end(args);
  return text;
}

void AppendLine(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  *out += FormatList(format, args);
  va_end(args);
  *out += '\n';
}

void AppendTextLine(std::string* out, const char* key, const std::string& text) {
  *out += key;
  *out += ' ';
  *out += Escaped(text);
  *out += '\n';
}

void AppendCheck(std::string* out, const std::string& name, const char* status,
                 const std::string& text, const std::string& note) {
  *out += "check " + name + " " + status + " " + Escaped(text) + "\n";
  if (!note.empty()) *out += "note " + name + " " + Escaped(note) + "\n";
}

void AppendTimingLine(std::string* out, const char* head, const TimingFigures& figures) {
  AppendLine(out, "%s %llu %lld %lld %lld %d", head, static_cast<unsigned long long>(figures.calls),
             static_cast<long long>(figures.median_ns), static_cast<long long>(figures.p99_ns),
             static_cast<long long>(figures.max_ns), figures.threads);
}

std::string HistogramFields(const std::vector<HistogramBucket>& buckets) {
  std::string fields;
  for (const HistogramBucket& b : buckets) {
    char field[72];
    std::snprintf(field, sizeof(field), "%s%lld-%lld:%llu", fields.empty() ? "" : " ",
                  static_cast<long long>(b.low_ns), static_cast<long long>(b.high_ns),
                  static_cast<unsigned long long>(b.count));
    fields += field;
  }
  return fields;
}

void AppendHistogramLine(std::string* out, const char* head,
                         const std::vector<HistogramBucket>& buckets) {
  *out += head;
  *out += ' ';
  *out += HistogramFields(buckets);
  *out += '\n';
}

size_t ExportReport(const std::string& report, char* buffer, size_t capacity) {
  if (buffer != nullptr && capacity > 0) {
    const size_t n = report.size() < capacity - 1 ? report.size() : capacity - 1;
    std::memcpy(buffer, report.data(), n);
    buffer[n] = '\0';
  }
  return report.size();
}

}  // namespace kavro::tools
