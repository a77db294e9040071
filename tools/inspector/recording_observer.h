// The recording of a session: the session observer that copies every slot
// call, event and camera frame into a capture file through the capture
// library's recorder (tools/capture/recorder.h, the format in capture.proto).
//
// The capture opens at the first environment call, once the runtime's
// identity and filled slots are known; every later hook only builds the
// record on the caller's stack and hands it to the recorder, which copies
// it into its queue and returns (a full queue drops and counts the record,
// so no render, camera or event thread ever waits for the writer).
//
// Only Close writes the end record: a capture that is never closed (the
// process killed or crashed) ends "cut", and every record written before the
// cut stays readable. The observer and its recorder are kept for the whole
// process, since runtime threads may call the wrappers until it ends.
#ifndef KAVRO_INSPECTOR_RECORDING_OBSERVER_H
#define KAVRO_INSPECTOR_RECORDING_OBSERVER_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/capture/capture_settings.h"
#include "tools/capture/recorder.h"
#include "tools/inspector/session_observer.h"

namespace kavro::inspector {

#ifdef __ANDROID__
inline constexpr bool kOnDevice = true;
#else
inline constexpr bool kOnDevice = false;
#endif

// The folder a capture goes into when the settings name no file: dir= when
// given; else on the device the app's files folder, asked of the context in
// the library's Java record with the record's env (the env of the thread
// that initialised the library, which is the thread of the environment
// call); else the working directory. Empty, with the reason, when the
// device's files folder cannot be found.
std::string CaptureFolder(const capture::Settings& settings, const JavaEnvInfo* java_env,
                          bool on_device, std::string* error);

// Who has said that the recording drops records: the first drop is said by
// the observer's drop watcher, the running count by the writer.
struct DropLog {
  std::atomic<bool> said{false};
  int64_t last_ns = 0;  // the writer's last count line
  uint64_t queue = 0;   // the queue's size in bytes, for the advice
};

class RecordingObserver final : public SessionObserver {
 public:
  enum class State { kWaiting, kRecording, kFailed, kClosed };
  struct Status {
    State state = State::kWaiting;
    std::string path;   // the capture's file, once chosen
    std::string error;  // why it failed, or the recorder's first write error
    capture::EndRecord totals;
  };

  explicit RecordingObserver(const capture::Settings& settings, bool on_device = kOnDevice);
  ~RecordingObserver() override;
  RecordingObserver(const RecordingObserver&) = delete;
  RecordingObserver& operator=(const RecordingObserver&) = delete;

  // The first call opens the capture; later environment calls (the library
  // initialised again) go on recording into it.
  void OnEnvironment(const SessionView& session) override;
  void OnSlotCall(const capture::SlotCall& call) override;
  void OnEvent(tools::EventKind kind, const uint64_t* words, int count, int64_t time_ns) override;
  void OnCameraFrame(const uint8_t* frame, uint32_t size, uint16_t width, uint16_t height,
                     int64_t value, int64_t time_ns) override;

  // Ends the capture: drains the queue, writes the end record, syncs the
  // file. Records that come later are not recorded. Idempotent; false when
  // anything could not be written.
  bool Close();

  Status status() const;
  const capture::Settings& settings() const { return settings_; }
  // Null until the capture is open (for the benchmarks' untimed flushes).
  capture::Recorder* recorder() const { return recorder_.load(std::memory_order_acquire); }

 private:
  void Fail(std::string error);
  // The drop watcher's thread: says the first drop, then ends.
  void WatchDrops();
  void StopWatchingDrops();

  const capture::Settings settings_;
  const bool on_device_;
  std::atomic<capture::Recorder*> recorder_{nullptr};
  const std::shared_ptr<DropLog> drop_log_;
  std::mutex watch_mutex_;  // guards watch_stop_
  std::condition_variable watch_wake_;
  bool watch_stop_ = false;
  std::thread watcher_;

  mutable std::mutex mutex_;  // guards the members below
  bool environment_seen_ = false;
  std::unique_ptr<capture::Recorder> owned_;
  Status status_;
};

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_RECORDING_OBSERVER_H
