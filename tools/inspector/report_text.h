// printf-style text for the inspectors' reports: a formatted piece, and a
// formatted line appended to a report. A piece longer than 511 bytes is cut
// there; report lines are far shorter.
#ifndef KAVRO_INSPECTOR_REPORT_TEXT_H
#define KAVRO_INSPECTOR_REPORT_TEXT_H

#include <string>

namespace kavro::inspector {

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

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_REPORT_TEXT_H
