#include "tools/sim/host/log_sink.h"

#include <android/log.h>

#include <cstdio>
#include <mutex>

#include "tools/sim/host/terminal.h"

namespace kavro::simhost {
namespace {

// Lines arrive from every thread of the process until it ends; the state is
// never destroyed so that a late line never meets a destroyed lock.
struct SinkState {
  std::mutex mutex;
  std::FILE* file = nullptr;
  bool echo = false;
  bool keep_texts = true;
  std::map<std::pair<std::string, int>, int64_t> counts;
  std::vector<LogLine> errors;
  // Short texts of every line, for the few checks that look for a line.
  std::vector<LogLine> lines;
};

SinkState& State() {
  static auto* state = new SinkState();
  return *state;
}

constexpr size_t kKeptTextLength = 200;

void Capture(const struct __android_logger_data* data, const char* message) {
  LogSink::Add(data->priority, data->tag != nullptr ? data->tag : "",
               message != nullptr ? message : "");
}

}  // namespace

const char* PriorityName(int priority) {
  switch (priority) {
    case ANDROID_LOG_VERBOSE:
      return "verbose";
    case ANDROID_LOG_DEBUG:
      return "debug";
    case ANDROID_LOG_INFO:
      return "info";
    case ANDROID_LOG_WARN:
      return "warn";
    case ANDROID_LOG_ERROR:
      return "error";
    case ANDROID_LOG_FATAL:
      return "fatal";
    default:
      return "other";
  }
}

void LogSink::Install(const std::string& file_path, bool echo, bool keep_texts) {
  SinkState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.file = std::fopen(file_path.c_str(), "w");
    // Each line reaches the file as it comes: after a crash the file holds
    // every line logged before it.
    if (s.file != nullptr) std::setvbuf(s.file, nullptr, _IOLBF, 0);
    s.echo = echo;
    s.keep_texts = keep_texts;
  }
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(Capture);
}

void LogSink::Add(int priority, const char* tag, const char* text) {
  SinkState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.counts[{tag, priority}];
  LogLine line{priority, tag, text};
  if (s.file != nullptr) std::fprintf(s.file, "%-7s %-14s %s\n", PriorityName(priority), tag, text);
  if (s.echo)
    Terminal::PrintLine("[" + std::string(PriorityName(priority)) + " " + tag + "] " + text);
  if (priority >= ANDROID_LOG_ERROR) s.errors.push_back(line);
  if (!s.keep_texts) return;
  if (line.text.size() > kKeptTextLength) line.text.resize(kKeptTextLength);
  s.lines.push_back(std::move(line));
}

std::map<std::pair<std::string, int>, int64_t> LogSink::Counts() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().counts;
}

std::vector<LogLine> LogSink::ErrorLines() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().errors;
}

int64_t LogSink::CountContaining(const std::string& tag, const std::string& text) {
  std::lock_guard<std::mutex> lock(State().mutex);
  int64_t n = 0;
  for (const LogLine& line : State().lines) {
    if (line.tag == tag && line.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

void LogSink::Flush() {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (State().file != nullptr) std::fflush(State().file);
}

}  // namespace kavro::simhost
