/*
 * Opens a capture at the first environment call and passes slot calls, events and camera frames on
 * to its recorder. OnEnvironment, Close and status share mutex_, while the other hooks take no
 * lock: they load recorder_ and drop the record while it is null. Lost records are announced by a
 * watcher thread or by the recorder's drops listener, which settle through the shared DropLog who
 * speaks first. Close stops the watcher before it closes the recorder.
 */
#include "tools/inspector/recording_observer.h"

#include <android/log.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <memory>
#include <vector>

#include "tools/capture/files_dir.h"
#include "tools/foundation/boot_clock.h"

namespace kavro::inspector {
namespace {

constexpr char kLogTag[] = "kavro_inspector";

std::string WorkingDirectory() {
  std::vector<char> path(PATH_MAX);
  if (getcwd(path.data(), path.size()) == nullptr) return ".";
  return path.data();
}

}  // namespace

// A folder from the settings wins on either platform. error is written only when the result is
// empty, so callers test the folder, not the error.
std::string CaptureFolder(const capture::Settings& settings, const JavaEnvInfo* java_env,
                          bool on_device, std::string* error) {
  if (!settings.dir.empty()) return settings.dir;
  if (!on_device) return WorkingDirectory();
  std::string folder;
  std::string reason;
  if (java_env == nullptr) {
    reason = "the library handed no Java record";
  } else if (capture::FilesDirectory(java_env->env, java_env->context, &folder, &reason)) {
    return folder;
  }
  *error = "the app's files folder is unknown (" + reason + "); name one with dir=";
  return std::string();
}

namespace {

void SayDrops(const char* what, const capture::EndRecord& d, uint64_t queue) {
  __android_log_print(
      ANDROID_LOG_WARN, kLogTag,
      "%s: %llu slot calls, %llu events, %llu camera frames dropped so far (the writer fell "
      "behind the %llu-byte queue: a larger queue=, or frames=every:N, keeps more)",
      what, static_cast<unsigned long long>(d.dropped_slot_calls),
      static_cast<unsigned long long>(d.dropped_events),
      static_cast<unsigned long long>(d.dropped_camera_frames),
      static_cast<unsigned long long>(queue));
}

// Drops are said as they happen, not only at the end: a warning at the
// first, then the running count at most once a second while they grow. The
// writer notes the counts only between its writes, and drops come when a
// write is held up, so a watcher of its own says the first drop (within
// some 20 ms), leaving the callers' threads free of any logging.
capture::DropsListener LogDrops(const std::shared_ptr<DropLog>& log) {
  // The lambda holds its own shared_ptr, so the DropLog lives as long as the recorder keeps the
  // listener, even past the observer.
  return [log](const capture::EndRecord& d) {
    const int64_t now = tools::BootTimeNs();
    const bool first = !log->said.exchange(true, std::memory_order_relaxed);
    // last_ns is still 0 when the watcher spoke first, so the listener's first count goes out at
    // once. After a line at 5.0 s, a call at 5.4 s is silent and one at 6.0 s speaks.
    if (!first && log->last_ns != 0 && now - log->last_ns < 1000000000) return;
    SayDrops(first ? "the recording drops records" : "the recording still drops records", d,
             log->queue);
    log->last_ns = now;
  };
}

}  // namespace

RecordingObserver::RecordingObserver(const capture::Settings& settings, bool on_device)
    : settings_(settings), on_device_(on_device), drop_log_(std::make_shared<DropLog>()) {
  drop_log_->queue = settings.queue_bytes;
}

// Close also joins the watcher; destroying a std::thread that is still joinable would end the
// process.
RecordingObserver::~RecordingObserver() { Close(); }

// Must not take mutex_: Close holds it while it joins this thread, and the two would wait for each
// other for good.
void RecordingObserver::WatchDrops() {
  std::unique_lock<std::mutex> lock(watch_mutex_);
  while (!watch_stop_) {
    watch_wake_.wait_for(lock, std::chrono::milliseconds(20));
    if (watch_stop_) return;
    // owned_ is read without mutex_: it is set before this thread starts and is not replaced while
    // it runs.
    const capture::EndRecord totals = owned_->totals();
    if (totals.dropped_slot_calls + totals.dropped_events + totals.dropped_camera_frames == 0)
      continue;
    if (!drop_log_->said.exchange(true, std::memory_order_relaxed))
      SayDrops("the recording drops records", totals, drop_log_->queue);
    return;  // the writer gives the running count from here on
  }
}

void RecordingObserver::StopWatchingDrops() {
  {
    // Setting the flag under the lock keeps it from falling between the watcher's test and its
    // wait, where the wake-up would be missed.
    std::lock_guard<std::mutex> lock(watch_mutex_);
    watch_stop_ = true;
  }
  watch_wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

// The caller holds mutex_, since status_ is written here.
void RecordingObserver::Fail(std::string error) {
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "no recording: %s", error.c_str());
  status_.state = State::kFailed;
  status_.error = std::move(error);
}

void RecordingObserver::OnEnvironment(const SessionView& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (environment_seen_) return;
  // Set before anything can fail, so a failed open is not tried again at a later environment call.
  environment_seen_ = true;
  std::string path = settings_.file;
  if (path.empty()) {
    std::string error;
    const std::string folder = CaptureFolder(settings_, session.java_env, on_device_, &error);
    if (folder.empty()) return Fail(error);
    path = capture::CapturePath(settings_, folder, tools::WallTimeNs(),
                                static_cast<uint32_t>(getpid()));
  }
  status_.path = path;
  capture::SessionInfo info;
  info.api_version = session.api_version_answered ? session.api_version : 0;
  if (session.runtime_info != nullptr) info.runtime_info = *session.runtime_info;
  if (session.table != nullptr) info.filled_slots = capture::FilledSlots(*session.table);
  std::string error;
  owned_ = capture::Recorder::Open(path, settings_, info, &error, LogDrops(drop_log_));
  if (owned_ == nullptr) return Fail(error);
  status_.state = State::kRecording;
  // From here on the lock-free hooks see the recorder; records that came earlier were not kept.
  recorder_.store(owned_.get(), std::memory_order_release);
  watcher_ = std::thread(&RecordingObserver::WatchDrops, this);
  __android_log_print(ANDROID_LOG_INFO, kLogTag, "recording the session into %s", path.c_str());
}

void RecordingObserver::OnSlotCall(const capture::SlotCall& call) {
  // Close does not reset recorder_, so a late call still reaches the recorder object, which
  // therefore has to outlive the hooks.
  capture::Recorder* recorder = recorder_.load(std::memory_order_acquire);
  if (recorder != nullptr) recorder->Append(call);
}

void RecordingObserver::OnEvent(tools::EventKind kind, const uint64_t* words, int count,
                                int64_t time_ns) {
  capture::Recorder* recorder = recorder_.load(std::memory_order_acquire);
  if (recorder == nullptr) return;
  recorder->AppendEvent(capture::WireEventKind(kind), words, static_cast<uint32_t>(count), time_ns);
}

void RecordingObserver::OnCameraFrame(const uint8_t* frame, uint32_t size, uint16_t width,
                                      uint16_t height, int64_t value, int64_t time_ns) {
  capture::Recorder* recorder = recorder_.load(std::memory_order_acquire);
  if (recorder == nullptr) return;
  recorder->AppendCameraFrame(frame, size, width, height, value, time_ns);
}

bool RecordingObserver::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without an open capture the answer is true unless opening failed; a repeated Close answers
  // from the stored error.
  if (owned_ == nullptr || status_.state == State::kClosed) return status_.error.empty();
  StopWatchingDrops();
  const bool written = owned_->Close();
  status_.state = State::kClosed;
  if (!written) status_.error = owned_->error();
  __android_log_print(written ? ANDROID_LOG_INFO : ANDROID_LOG_ERROR, kLogTag,
                      "recording ended%s%s", written ? "" : ": ", status_.error.c_str());
  return written;
}

RecordingObserver::Status RecordingObserver::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Status status = status_;
  if (owned_ != nullptr) {
    status.totals = owned_->totals();
    if (status.error.empty()) status.error = owned_->error();
  }
  return status;
}

}  // namespace kavro::inspector
