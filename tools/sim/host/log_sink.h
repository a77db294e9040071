// Every line written through liblog in the process (the library's, the
// runtime's) and every Unity XR trace line (the library's Unity-side steps,
// the plug-in's), counted by tag and priority, written to the log file line
// by line as it comes (so that a crash loses none), and echoed with --log.
// Lines at error priority are kept for the report.
#ifndef KAVRO_SIM_HOST_LOG_SINK_H
#define KAVRO_SIM_HOST_LOG_SINK_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kavro::simhost {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
};

// The tag under which Unity XR trace lines are counted.
inline constexpr const char kXrTraceTag[] = "Unity XRTrace";

class LogSink {
 public:
  // Starts capturing liblog; the file gets every line. echo prints each line
  // to stderr as it comes. keep_texts: keep the short text of every line
  // for CountContaining (a soak keeps only the counts and the error lines).
  static void Install(const std::string& file_path, bool echo, bool keep_texts = true);

  static void Add(int priority, const char* tag, const char* text);

  // Counts by (tag, priority).
  static std::map<std::pair<std::string, int>, int64_t> Counts();
  static std::vector<LogLine> ErrorLines();
  // How many captured lines with this tag contain the text.
  static int64_t CountContaining(const std::string& tag, const std::string& text);
  static void Flush();
};

const char* PriorityName(int priority);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_LOG_SINK_H
