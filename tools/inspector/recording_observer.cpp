#include "tools/inspector/recording_observer.h"

#include <android/log.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <vector>

#include "tools/capture/capture_clock.h"
#include "tools/capture/files_dir.h"
#include "tools/capture/slot_call.h"

namespace kavro::inspector {
namespace {

constexpr char kLogTag[] = "kavro_inspector";

std::string WorkingDirectory() {
  std::vector<char> path(PATH_MAX);
  if (getcwd(path.data(), path.size()) == nullptr) return ".";
  return path.data();
}

capture::ValueRef RefOf(const CallValue& value) {
  switch (value.kind) {
    case CallValue::Kind::kInteger:
      return capture::Integer(static_cast<int64_t>(value.bits));
    case CallValue::Kind::kFloat:
      return capture::ValueRef{capture::ValueKind::kFloat, value.bits, nullptr, 0};
    case CallValue::Kind::kText:
      return capture::Text(value.text);
    case CallValue::Kind::kPointer:
      break;
  }
  return capture::PointerMark(value.bits == 0);
}

// The inspector's handler kinds in the capture's order of event kinds.
capture::EventKind EventKindOf(HandlerKind kind) {
  switch (kind) {
    case kUsbHandler:
      return capture::EventKind::kUsbStatus;
    case kBrightnessHandler:
      return capture::EventKind::kGlassBrightness;
    case kSensorHandler:
      return capture::EventKind::kSensor;
    case kRotationHandler:
      return capture::EventKind::kRotation;
    default:
      return capture::EventKind::kUnspecified;
  }
}

}  // namespace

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

// Drops are said as they happen, not only at the end: a warning at the
// first, then the running count at most once a second while they grow.
capture::DropsListener LogDrops(const capture::Settings& settings) {
  struct Said {
    bool first = true;
    int64_t last_ns = 0;
  };
  auto said = std::make_shared<Said>();
  const uint64_t queue = settings.queue_bytes;
  return [said, queue](const capture::EndRecord& d) {
    const int64_t now = capture::BootTimeNs();
    if (!said->first && now - said->last_ns < 1000000000) return;
    __android_log_print(
        ANDROID_LOG_WARN, kLogTag,
        "%s: %llu slot calls, %llu events, %llu camera frames dropped so far (the writer fell "
        "behind the %llu-byte queue: a larger queue=, or frames=every:N, keeps more)",
        said->first ? "the recording drops records" : "the recording still drops records",
        static_cast<unsigned long long>(d.dropped_slot_calls),
        static_cast<unsigned long long>(d.dropped_events),
        static_cast<unsigned long long>(d.dropped_camera_frames),
        static_cast<unsigned long long>(queue));
    said->first = false;
    said->last_ns = now;
  };
}

}  // namespace

RecordingObserver::RecordingObserver(const capture::Settings& settings, bool on_device)
    : settings_(settings), on_device_(on_device) {}

RecordingObserver::~RecordingObserver() { Close(); }

void RecordingObserver::Fail(std::string error) {
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "no recording: %s", error.c_str());
  status_.state = State::kFailed;
  status_.error = std::move(error);
}

void RecordingObserver::OnEnvironment(const SessionView& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (environment_seen_) return;
  environment_seen_ = true;
  std::string path = settings_.file;
  if (path.empty()) {
    std::string error;
    const std::string folder = CaptureFolder(settings_, session.java_env, on_device_, &error);
    if (folder.empty()) return Fail(error);
    path = capture::CapturePath(settings_, folder, capture::WallTimeNs(),
                                static_cast<uint32_t>(getpid()));
  }
  status_.path = path;
  capture::SessionInfo info;
  info.api_version = session.api_version_answered ? session.api_version : 0;
  if (session.runtime_info != nullptr) info.runtime_info = *session.runtime_info;
  if (session.table != nullptr) info.filled_slots = capture::FilledSlots(*session.table);
  std::string error;
  owned_ = capture::Recorder::Open(path, settings_, info, &error, LogDrops(settings_));
  if (owned_ == nullptr) return Fail(error);
  status_.state = State::kRecording;
  recorder_.store(owned_.get(), std::memory_order_release);
  __android_log_print(ANDROID_LOG_INFO, kLogTag, "recording the session into %s", path.c_str());
}

void RecordingObserver::OnSlotCall(const SlotCallView& view) {
  capture::Recorder* recorder = recorder_.load(std::memory_order_acquire);
  if (recorder == nullptr) return;
  capture::SlotCall call(view.slot, view.begin_ns, view.end_ns);
  for (int i = 0; i < view.argument_count; ++i) call.AddArgument(RefOf(view.arguments[i]));
  if (view.has_result) call.SetResult(RefOf(view.result));
  for (int i = 0; i < view.output_count; ++i) {
    const CallOutput& output = view.outputs[i];
    const auto argument = static_cast<uint32_t>(output.argument);
    // A pass-through buffer holds as many bytes as the settings give its slot.
    const uint32_t size = output.size_known ? output.size : recorder->BufferBytes(view.slot);
    if (output.size_known || size > 0) {
      call.AddOutput(argument, output.bytes, size);
    } else {
      call.AddOutputNotRecorded(argument);
    }
  }
  recorder->Append(call);
}

void RecordingObserver::OnEvent(HandlerKind kind, const uint64_t* words, int count,
                                int64_t time_ns) {
  capture::Recorder* recorder = recorder_.load(std::memory_order_acquire);
  if (recorder == nullptr) return;
  recorder->AppendEvent(EventKindOf(kind), words, static_cast<uint32_t>(count), time_ns);
}

void RecordingObserver::OnCameraFrame(const uint8_t* frame, uint32_t size, uint16_t width,
                                      uint16_t height, int64_t value, int64_t time_ns) {
  capture::Recorder* recorder = recorder_.load(std::memory_order_acquire);
  if (recorder == nullptr) return;
  recorder->AppendCameraFrame(frame, size, width, height, value, time_ns);
}

bool RecordingObserver::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (owned_ == nullptr || status_.state == State::kClosed) return status_.error.empty();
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
