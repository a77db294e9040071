/*
 * Formats the report's lines and sends each to the terminal or to a collector. Row makes that
 * choice through a per-thread pointer to the innermost ReportLines, and More goes through Row.
 * Collectors nest: each remembers the one before it and restores it when destroyed, so they must
 * end in reverse order.
 */
#include "tools/sim/host/report_lines.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace kavro::simhost {

std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

std::string Duration(int64_t ns) {
  // 9999 stays "9999 ns", 10000 becomes "10.0 us" and 1000000 becomes "1.0 ms".
  if (ns < 10000) return Format("%lld ns", static_cast<long long>(ns));
  if (ns < 1000000) return Format("%.1f us", static_cast<double>(ns) * 1e-3);
  return Format("%.1f ms", static_cast<double>(ns) * 1e-6);
}

namespace {
thread_local ReportLines* t_collecting = nullptr;
}  // namespace

ReportLines::ReportLines() : outer_(t_collecting) { t_collecting = this; }

ReportLines::~ReportLines() { t_collecting = outer_; }

void Row(const char* label, const std::string& text) {
  const std::string line = Format("%-12s%s", label, text.c_str());
  if (t_collecting != nullptr) {
    t_collecting->Add(line);
  } else {
    std::printf("%s\n", line.c_str());
  }
}

void More(const std::string& text) { Row("", text); }

}  // namespace kavro::simhost
