// The text of a report exported in the snprintf-like way the inspectors and
// the replay runtime share: size_t report(char* buffer, size_t capacity),
// which returns the whole length. A report that grew between the calls is
// asked for again.
#ifndef KAVRO_SIM_HOST_REPORT_TEXT_H
#define KAVRO_SIM_HOST_REPORT_TEXT_H

#include <cstddef>
#include <string>

namespace kavro::simhost {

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

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_REPORT_TEXT_H
