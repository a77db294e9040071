/*
 * Connects the host to a session capture on both the recording and the replay side. For a
 * recording it only builds the settings string. For a replay, Open loads the replay library, keeps
 * two of its functions in the file-wide g_replay, and accepts the capture only if the library's
 * own report says it was loaded. AwaitDeliveries and Findings work through those two pointers, so
 * until Open has set them they return an empty string and unread findings.
 */
#include "tools/sim/host/session_capture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <sstream>

#include "tools/foundation/report_reading.h"
#include "tools/replay/replay_report.h"
#include "tools/sim/common/boot_clock.h"
#include "tools/sim/host/app_buffers.h"

namespace kavro::simhost {
namespace {

constexpr char kReplayCaptureVariable[] = "KAVRO_REPLAY_CAPTURE";
// 2 ms between two looks at what the replay still has to deliver.
constexpr int64_t kPollNs = 2000000;

struct ReplayLibrary {
  KavroReplayReportFn report = nullptr;
  KavroReplayDeliveriesDueFn due = nullptr;
};
// Once Open has returned, both pointers are set or both are null, so testing one of them is
// enough.
ReplayLibrary g_replay;

}  // namespace

std::string RecordingSettings(const std::string& file, bool simulated_runtime) {
  // The device queries' buffers (app_buffers.h).
  const std::string parameter = std::to_string(kCameraParameterBytes);
  // Each entry reads buffer=SLOT:BYTES, and commas separate the entries.
  std::string settings = "file=" + file + ",buffer=getFocalLength:" + parameter +
                         ",buffer=getPrincipalPoint:" + parameter +
                         ",buffer=getDistortion:" + parameter +
                         ",buffer=getCameraYPR:" + parameter +
                         ",buffer=getImageDimensions:" + std::to_string(kImageDimensionsBytes);
  if (simulated_runtime) {
    settings += ",buffer=getTrackingHandSkeletonCAM:" + std::to_string(kSimulatedSkeletonBytes);
  }
  return settings;
}

std::string ReplayFindings::Value(const std::string& key, const std::string& fallback) const {
  const auto found = values.find(key);
  return found == values.end() ? fallback : found->second;
}

uint64_t ReplayFindings::MissedCalls() const {
  uint64_t calls = 0;
  // Sums calls, not entries: two misses with counts 3 and 5 give 8.
  for (const ReplayMiss& miss : misses) calls += miss.count;
  return calls;
}

bool ReplayFindings::EndsEarly() const {
  const std::string ending = Value("capture.ending");
  return ending == "cut" || ending == "corrupt";
}

// Each line's key decides where it goes: a stream or miss line adds an entry, while a line with
// one of the four known prefixes is stored under its full key, a repeated key keeping the last
// value.
bool ParseReplayReport(const std::string& text, ReplayFindings* findings) {
  // The per-slot lines, and lines of a later version of the grammar, are
  // left out.
  findings->read = tools::ReadReport(
      text, tools::kReplayReportHeader, [&](const std::string& key, const std::string& rest) {
        std::istringstream fields(rest);
        if (key == "stream") {
          ReplayStream stream;
          // Fields that a short line lacks keep their zero.
          fields >> stream.kind >> stream.recorded >> stream.delivered >> stream.skipped >>
              stream.due;
          findings->streams.push_back(stream);
        } else if (key == "miss") {
          ReplayMiss miss;
          int index = 0;
          fields >> miss.what >> index >> miss.slot >> miss.count;
          // Extraction stops right after the count, so without this the text would begin with a
          // space.
          fields.get();  // the space before the free text
          std::getline(fields, miss.first);
          findings->misses.push_back(miss);
        } else if (key.rfind("capture.", 0) == 0 || key.rfind("clock.", 0) == 0 ||
                   key.rfind("slots.", 0) == 0 || key.rfind("timing.", 0) == 0) {
          findings->values[key] = rest;
        }
      });
  return findings->read;
}

bool Replay::Open(const std::string& library, const std::string& capture, std::string* error) {
  // Set before the library is loaded and asked for its report, since this variable is how it
  // learns which capture to read; an earlier value is overwritten.
  setenv(kReplayCaptureVariable, capture.c_str(), 1);
  void* handle = dlopen(library.c_str(), RTLD_NOW);  // kept: the inspector opens the same file
  if (handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    *error =
        "the replay runtime does not load (" + std::string(why != nullptr ? why : library) + ")";
    return false;
  }
  g_replay.report = reinterpret_cast<KavroReplayReportFn>(dlsym(handle, "kavroReplayReport"));
  g_replay.due =
      reinterpret_cast<KavroReplayDeliveriesDueFn>(dlsym(handle, "kavroReplayDeliveriesDue"));
  if (g_replay.report == nullptr || g_replay.due == nullptr) {
    *error =
        library + " is no replay runtime: it lacks kavroReplayReport or kavroReplayDeliveriesDue";
    // Drops a pointer that was found alone, so that Active() stays false for a library that has
    // only one of the two functions.
    g_replay = ReplayLibrary{};
    return false;
  }
  const ReplayFindings findings = Findings();
  // An unreadable report has no such value and yields an empty string, so it is refused here too,
  // with the fallback message below.
  if (findings.Value("capture.loaded") != "yes") {
    *error = "--replay: " + capture + " cannot be replayed: " +
             findings.Value("capture.error", "the replay runtime's report is unreadable");
    return false;
  }
  return true;
}

bool Replay::Active() { return g_replay.due != nullptr; }

// Polls until no kind has anything due or the deadline passes. The kinds are asked at least once,
// even with a timeout of 0. With two sensor deliveries and one rotation left at the deadline it
// returns "2 sensor, 1 rotation".
std::string Replay::AwaitDeliveries(std::initializer_list<const char*> kinds, int64_t timeout_ns) {
  if (!Active()) return "";
  const int64_t deadline = sim::BootTimeNs() + timeout_ns;
  for (;;) {
    std::string due;
    for (const char* kind : kinds) {
      const long long n = g_replay.due(kind);
      if (n > 0) due += (due.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
    }
    if (due.empty() || sim::BootTimeNs() >= deadline) return due;
    // The sleep is not cut to the deadline, so the wait can run over by about one poll interval.
    sim::SleepUntil(sim::BootTimeNs() + kPollNs);
  }
}

ReplayFindings Replay::Findings() {
  ReplayFindings findings;
  if (g_replay.report != nullptr) ParseReplayReport(tools::ReportText(g_replay.report), &findings);
  return findings;
}

}  // namespace kavro::simhost
