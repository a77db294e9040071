// The terminal: one progress line that other output does not tear. On a
// terminal the progress line is redrawn in place; otherwise (a CI log) it is
// printed as a plain line at most once a second.
#ifndef KAVRO_SIM_HOST_TERMINAL_H
#define KAVRO_SIM_HOST_TERMINAL_H

#include <string>

namespace kavro::simhost {

class Terminal {
 public:
  // A line of its own (log echo, warnings), on stderr.
  static void PrintLine(const std::string& text);
  // A line of its own on stdout, among the progress lines (soak figures).
  static void Record(const std::string& text);
  // Replaces the progress line.
  static void Progress(const std::string& text);
  // Ends the progress line so that what follows starts on a fresh line.
  static void EndProgress();
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_TERMINAL_H
