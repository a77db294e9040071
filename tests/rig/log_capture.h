// Every line the library writes through liblog, captured in order.
#ifndef KAVRO_TESTS_RIG_LOG_CAPTURE_H
#define KAVRO_TESTS_RIG_LOG_CAPTURE_H

#include <string>
#include <vector>

namespace rig {

struct LogLine {
  int priority;  // android_LogPriority: 3 debug, 4 info, 6 error
  std::string tag;
  std::string text;
  bool operator==(const LogLine& other) const {
    return priority == other.priority && tag == other.tag && text == other.text;
  }
};

// Installs the capturing logger at verbose level; the test mains call it.
// With KAVRO_TEST_ECHO_LOG=1 in the environment lines also go to stderr.
void InstallLogCapture();

std::vector<LogLine> Logs();
void ClearLogs();
// The captured lines with this tag, in order.
std::vector<LogLine> LogsWithTag(const std::string& tag);
// Texts of the lines with this tag, in order.
std::vector<std::string> LogTexts(const std::string& tag = "loader_api");
// How many captured lines equal (priority, tag, text).
int CountLog(int priority, const std::string& tag, const std::string& text);

}  // namespace rig

// gtest prints LogLine in failure messages.
#include <ostream>
inline std::ostream& operator<<(std::ostream& os, const rig::LogLine& line) {
  return os << "{" << line.priority << ", \"" << line.tag << "\", \"" << line.text << "\"}";
}

#endif  // KAVRO_TESTS_RIG_LOG_CAPTURE_H
