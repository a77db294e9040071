/*
 * Builds report text from printf formats through one fixed buffer, and appends whole lines to a
 * report. Free text is escaped on the way, while keys, names and statuses go in as they are, so
 * they must hold no line break.
 */
#include "tools/inspector/report_text.h"

#include <cstdarg>
#include <cstdio>

#include "tools/inspector/text_escape.h"

namespace kavro::inspector {
namespace {

// Includes the terminator: a 600-byte piece keeps its first 511 bytes.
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

}  // namespace kavro::inspector
