/*
 * Starts the recording of a session at most once per process, ends it, and reports on it.
 * StartRecordingIfAsked reads the settings and leaves one of three outcomes in a process-wide
 * record: not asked, asked but refused with an error, or an observer that is stored and handed to
 * the session hooks. EndRecording and AppendRecordingSection work from that record alone, so both
 * can be called before any start.
 */
#include "tools/inspector/recording_mode.h"

#include <android/log.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "tools/capture/capture_settings.h"
#include "tools/foundation/text_escape.h"
#include "tools/inspector/recording_observer.h"

namespace kavro::inspector {
namespace {

constexpr char kLogTag[] = "kavro_inspector";

struct Mode {
  std::once_flag started;
  bool asked = false;
  std::string settings_error;  // the settings text was refused
  // Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
  // observer fully built.
  std::atomic<RecordingObserver*> observer{nullptr};
};
Mode& TheMode() {
  static auto* mode = new Mode();  // read by the report and the exit hooks until the end
  return *mode;
}

// std::atexit takes a function returning void, so the result of EndRecording is dropped here.
void CloseAtExit() { EndRecording(); }

const char* StateName(RecordingObserver::State state) {
  switch (state) {
    case RecordingObserver::State::kWaiting:
      return "waiting";
    case RecordingObserver::State::kRecording:
      return "on";
    case RecordingObserver::State::kFailed:
      return "failed";
    case RecordingObserver::State::kClosed:
      return "closed";
  }
  return "failed";
}

}  // namespace

void StartRecordingIfAsked() {
  Mode& mode = TheMode();
  std::call_once(mode.started, [&mode] {
    const std::string text = capture::ReadSettingsText();
    capture::Settings settings;
    std::string error;
    if (!capture::ParseSettings(text, &settings, &error)) {
      mode.asked = true;
      mode.settings_error = "the capture settings are refused: " + error;
      __android_log_print(ANDROID_LOG_ERROR, kLogTag, "no recording: %s",
                          mode.settings_error.c_str());
      // call_once counts this return as done, so refused settings are not read again in this
      // process.
      return;
    }
    // asked stays false here, which the report shows as off.
    if (!settings.enabled) return;
    mode.asked = true;
    auto* observer = new RecordingObserver(settings);  // kept for the process
    mode.observer.store(observer, std::memory_order_release);
    SetSessionObserver(observer);
    // The natural ends of a process; a kill or a crash leaves a cut capture.
    std::atexit(&CloseAtExit);
    // quick_exit() does not run the atexit functions, so the hook is registered in both lists.
    std::at_quick_exit(&CloseAtExit);
  });
}

bool EndRecording() {
  RecordingObserver* observer = TheMode().observer.load(std::memory_order_acquire);
  return observer != nullptr && observer->Close();
}

void AppendRecordingSection(std::string* out) {
  Mode& mode = TheMode();
  RecordingObserver* observer = mode.observer.load(std::memory_order_acquire);
  if (!mode.asked) {
    *out += "recording.state off\n";
    return;
  }
  if (observer == nullptr) {
    *out += "recording.state failed\n";
    *out += "recording.error " + tools::Escaped(mode.settings_error) + "\n";
    return;
  }
  const RecordingObserver::Status status = observer->status();
  *out += std::string("recording.state ") + StateName(status.state) + "\n";
  *out +=
      "recording.settings " + tools::Escaped(capture::SettingsText(observer->settings())) + "\n";
  if (!status.path.empty()) *out += "recording.file " + tools::Escaped(status.path) + "\n";
  if (!status.error.empty()) *out += "recording.error " + tools::Escaped(status.error) + "\n";
  const capture::EndRecord& t = status.totals;
  // The longest line takes 18 bytes of key, three numbers of up to 20 digits, two spaces and a
  // line end: 81 bytes.
  char line[160];
  std::snprintf(line, sizeof line, "recording.written %llu %llu %llu\n",
                static_cast<unsigned long long>(t.slot_calls),
                static_cast<unsigned long long>(t.events),
                static_cast<unsigned long long>(t.camera_frames));
  *out += line;
  std::snprintf(line, sizeof line, "recording.dropped %llu %llu %llu\n",
                static_cast<unsigned long long>(t.dropped_slot_calls),
                static_cast<unsigned long long>(t.dropped_events),
                static_cast<unsigned long long>(t.dropped_camera_frames));
  *out += line;
}

}  // namespace kavro::inspector
