/*
 * Installs a liblog logger that appends each message to one process-wide vector, which tests read
 * back whole or filtered. A mutex guards the vector. The filters work on the copy that Logs
 * returns, so they hold no lock while comparing, and lines logged meanwhile are not seen.
 * InstallLogCapture belongs before other threads log, because Capture reads g_echo without the
 * lock.
 */
#include "tests/rig/log_capture.h"

#include <android/log.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace rig {
namespace {

std::mutex g_mutex;
std::vector<LogLine>& Lines() {
  static auto* lines = new std::vector<LogLine>();  // outlives every thread that logs
  return *lines;
}
bool g_echo = false;

void Capture(const struct __android_logger_data* data, const char* message) {
  // A null tag is stored as empty, since a std::string cannot be built from null.
  LogLine line{data->priority, data->tag != nullptr ? data->tag : "", message};
  if (g_echo) std::fprintf(stderr, "[log %d %s] %s\n", line.priority, line.tag.c_str(), message);
  std::lock_guard<std::mutex> lock(g_mutex);
  Lines().push_back(std::move(line));
}

}  // namespace

void InstallLogCapture() {
  const char* echo = std::getenv("KAVRO_TEST_ECHO_LOG");
  g_echo = echo != nullptr && echo[0] == '1';
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(Capture);
}

std::vector<LogLine> Logs() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Lines();
}

void ClearLogs() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Lines().clear();
}

std::vector<LogLine> LogsWithTag(const std::string& tag) {
  std::vector<LogLine> out;
  for (const LogLine& line : Logs()) {
    if (line.tag == tag) out.push_back(line);
  }
  return out;
}

std::vector<std::string> LogTexts(const std::string& tag) {
  std::vector<std::string> out;
  for (const LogLine& line : LogsWithTag(tag)) out.push_back(line.text);
  return out;
}

int CountLog(int priority, const std::string& tag, const std::string& text) {
  int n = 0;
  for (const LogLine& line : Logs()) {
    if (line == LogLine{priority, tag, text}) ++n;
  }
  return n;
}

}  // namespace rig
