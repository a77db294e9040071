/*
 * Formats printf-style arguments into report text, returned as a string or appended as a line,
 * through one shared helper.
 */
#include "inspector/report_text.h"

#include <cstdarg>
#include <cstdio>

namespace kavro::inspector {
namespace {

constexpr size_t kPieceBytes = 512;

std::string FormatList(const char* format, va_list args) {
  char text[kPieceBytes];
  // Longer text is cut to 511 characters plus the terminator.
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

// The newline is added after formatting, so even a cut line ends with one.
void AppendLine(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  *out += FormatList(format, args);
  va_end(args);
  *out += '\n';
}

}  // namespace kavro::inspector
