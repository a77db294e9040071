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

// A line under a label, and a further line under the same label.
void Row(const char* label, const std::string& text);
void More(const std::string& text);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_REPORT_LINES_H
