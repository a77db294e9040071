/*
 * Plays one capture back through a Session. The first Environment call fixes the shift between the
 * two clocks and creates a player per event kind; until then, handler and epoch calls have no
 * effect. Afterwards AnswerPose moves an asked stamp onto the recording's clock and asks the
 * slot's track for the segment the replay has reached, while the players call back into Deliver
 * with recorded events and frames. Counters and misses collected on the way feed Report. A session
 * whose capture did not load still exists, with recorded_ null, and serves to report why.
 */
#include "tools/replay/replay_session.h"

#include <android/log.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "tools/foundation/boot_clock.h"
#include "tools/foundation/report_writing.h"
#include "tools/foundation/slot_model.h"
#include "tools/replay/pose_splits.h"
#include "tools/replay/replay_slots.h"

namespace kavro::replay {
namespace {

using tools::AppendLine;
using tools::AppendTextLine;

constexpr char kLogTag[] = "kavro_replay";

// Stored with release and loaded with acquire, so a thread that gets the pointer also sees the
// session fully constructed.
std::atomic<Session*> g_current{nullptr};

// Adds as unsigned, so that a sum outside the int64_t range wraps around instead of being
// undefined.
int64_t Plus(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// There is no default case, so a compiler that warns about unhandled enum values can point out a
// new ending; a value without a name of its own comes out as "unread".
const char* EndingName(capture::Ending ending) {
  switch (ending) {
    case capture::Ending::kClean:
      return "clean";
    case capture::Ending::kCut:
      return "cut";
    case capture::Ending::kCorrupt:
      return "corrupt";
    case capture::Ending::kNotYet:
      break;
  }
  return "unread";
}

const char* SlotName(int slot) { return tools::FindSlot(slot)->name; }

// The replay takes as long as the recorded calls took unless
// KAVRO_REPLAY_TIMING=replay.
bool RecordedTimingOn() {
  // Only the exact word "replay" turns the recorded timing off; other settings leave it on.
  const char* setting = std::getenv(kReplayTimingVariable);
  return setting == nullptr || std::strcmp(setting, "replay") != 0;
}

// Longer than this a recorded call is not waited for again: a call the
// recording's process was stopped in (a debugger) would hold the replay.
constexpr int64_t kLongestRecordedWaitNs = 10000000000;

}  // namespace

// A capture that cannot be read does not give a null result: the session is made with recorded_
// null and keeps the reason for the report.
std::unique_ptr<Session> Session::FromFile(const std::string& path) {
  std::string error;
  std::unique_ptr<RecordedSession> recorded = ReadRecordedSession(path, &error);
  return std::make_unique<Session>(path, std::move(recorded), error);
}

// frame_source_ is built from the member path_, because the parameter has been moved from by then.
// Members are initialised in the order the class declares them, so path_ has to be declared before
// frame_source_.
Session::Session(std::string path, std::unique_ptr<RecordedSession> recorded, std::string error)
    : path_(std::move(path)),
      recorded_(std::move(recorded)),
      error_(std::move(error)),
      recorded_timing_(RecordedTimingOn()),
      frame_source_(path_) {}

// Only the session that is still current withdraws itself; destroying another one leaves the
// current one in place.
Session::~Session() {
  if (CurrentSession() == this) SetCurrentSession(nullptr);
}

int32_t Session::ApiVersion() const {
  return recorded_ != nullptr ? recorded_->header.api_version : 0;
}

void Session::FillRuntimeInfo(RuntimeInfo* info) const {
  if (recorded_ == nullptr || info == nullptr) return;
  const capture::HeaderRecord& header = recorded_->header;
  // The recorded bytes are copied over the struct only when their size matches exactly, since a
  // record of another size has another layout or is incomplete.
  if (header.runtime_info.size() == sizeof(RuntimeInfo)) {
    std::memcpy(info, header.runtime_info.data(), sizeof(RuntimeInfo));
    return;
  }
  // A header without the whole record: its name and author fields.
  std::memset(info, 0, sizeof(RuntimeInfo));
  // At most the field's size less one byte is copied into zeroed memory, so a name that is too
  // long is cut and still ends in a zero. The author below is treated the same way.
  std::memcpy(info->name, header.runtime_name.data(),
              std::min(header.runtime_name.size(), sizeof(info->name) - 1));
  std::memcpy(info->author, header.runtime_author.data(),
              std::min(header.runtime_author.size(), sizeof(info->author) - 1));
}

void Session::Environment(RuntimeApi* table, int64_t now_ns) {
  if (recorded_ == nullptr) return;
  // Later calls skip this block and only fill the table again; the shift and the players stay as
  // the first call made them, so stamps already handed out remain valid.
  if (!started()) {
    // With the replay's clock at 5000 and a recording that started at 2000 the shift is 3000, so a
    // stamp of 5100 asked in the replay is looked up as 2100.
    shift_ns_ = static_cast<int64_t>(static_cast<uint64_t>(now_ns) -
                                     static_cast<uint64_t>(recorded_->header.boot_time_ns));
    for (int kind = 0; kind < tools::kEventKinds; ++kind) {
      const auto stream = static_cast<tools::EventKind>(kind);
      StreamPlayer::Prepare prepare;
      if (stream == tools::kCameraEvent) {
        // Loads a frame's bytes into next_frame_ and notes its index only when the read succeeded.
        // Deliver compares that index with the frame it is to hand over, so a failed read cannot
        // send out the bytes of an earlier frame.
        prepare = [this](size_t index) {
          if (frame_source_.Read(index, &next_frame_)) next_frame_index_ = index;
        };
      }
      players_[kind] = std::make_unique<StreamPlayer>(
          recorded_->deliveries[kind], shift_ns_,
          [this, stream](size_t index, const Delivery& delivery, AnyHandler handler,
                         void* user_data) {
            return Deliver(stream, index, delivery, handler, user_data);
          },
          std::move(prepare));
    }
    // Set last and with release order, after shift_ns_ and all players are in place, because the
    // other methods touch the players only once started() is true.
    started_.store(true, std::memory_order_release);
    __android_log_print(ANDROID_LOG_INFO, kLogTag, "replaying %s, clock shift %lld ns",
                        path_.c_str(), static_cast<long long>(shift_ns_));
  }
  if (table != nullptr) FillReplaySlots(table, recorded_->header.filled_slots);
}

// Calls the handler with the arguments its kind expects and returns whether it was called. The
// handler arrives as one common function pointer type and has to be cast back to its real type
// first, as calling it through another one is undefined.
bool Session::Deliver(tools::EventKind kind, size_t index, const Delivery& delivery,
                      AnyHandler handler, void* user_data) {
  // Passes the recorded bits on as a pointer-sized value; nothing here reads through it.
  const auto word = [&delivery](int i) { return reinterpret_cast<void*>(delivery.words[i]); };
  switch (kind) {
    case tools::kUsbEvent:
      reinterpret_cast<KavroUsbStatusHandler>(handler)(static_cast<int32_t>(delivery.words[0]),
                                                       user_data);
      return true;
    case tools::kBrightnessEvent:
      reinterpret_cast<KavroGlassBrightHandler>(handler)(static_cast<int32_t>(delivery.words[0]),
                                                         user_data);
      return true;
    case tools::kSensorEvent:
      reinterpret_cast<KavroSensorHandler>(handler)(word(0), word(1), word(2), word(3), user_data);
      return true;
    case tools::kRotationEvent:
      reinterpret_cast<KavroRotationHandler>(handler)(word(0), word(1), word(2), user_data);
      return true;
    case tools::kCameraEvent: {
      const RecordedFrame& frame = recorded_->frames[index];
      // A null frame goes out as a null pointer with its recorded sizes and needs no bytes. Any
      // other frame is delivered only when the last successful read was for this very index.
      if (!frame.null_frame && next_frame_index_ != index) return false;  // its bytes are gone
      reinterpret_cast<KavroCameraDataHandler>(handler)(
          frame.null_frame ? nullptr : next_frame_.data.data(), frame.size, frame.width,
          frame.height, frame.value, user_data);
      return true;
    }
    default:
      return false;
  }
}

// Relaxed order is enough, since the count goes only into the report and no other data is
// published through it.
void Session::NoteAsked(int slot) { asked_[slot].fetch_add(1, std::memory_order_relaxed); }

// The counterpart of the split count in AddSlotCall: both use SplitGroupOf, so after the replay's
// second split of a group its poses come from segment 2 of the recording.
void Session::NoteSplit(int slot) {
  const int group = SplitGroupOf(slot);
  if (group >= 0) splits_[group].fetch_add(1, std::memory_order_acq_rel);
}

// Waits until begin_ns plus the recorded duration, not for the duration itself, so time already
// spent on the answer counts towards it. begin_ns must therefore be on the boot clock. If 800000
// ns are left, it sleeps for 600000 and spins through the rest; a sleep that ends early only leads
// to another round of the loop.
void Session::TakeRecordedTime(int64_t begin_ns, int64_t duration_ns) const {
  if (!recorded_timing_ || duration_ns <= 0) return;
  const int64_t until = begin_ns + std::min(duration_ns, kLongestRecordedWaitNs);
  for (;;) {
    const int64_t left = until - tools::BootTimeNs();
    if (left <= 0) return;
    // Sleep the bulk, spin the last 200 us: a sleep overshoots by tens of us.
    if (left > 300000) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(left - 200000));
    }
  }
}

// Returns true when pose and result were filled in, and false when the capture has no answer, in
// which case both are left as they were. A clamped answer is noted as a miss but still returns
// true.
bool Session::AnswerPose(int slot, int64_t stamp, RuntimePose* pose, int32_t* result,
                         int64_t* duration_ns) {
  if (recorded_ == nullptr) return false;
  const int64_t recorded_stamp = Plus(stamp, -shift_ns_);
  PoseTrack& track = recorded_->poses[slot];
  // Read once, so that the lookup and the miss text name the same segment even if another thread
  // notes a split in between.
  const uint32_t segment = splits_[PoseGroupOf(slot)].load(std::memory_order_acquire);
  const PoseMatch match = track.Answer(recorded_stamp, pose, result, segment, duration_ns);
  if (match == PoseMatch::kNone) {
    // The text is passed as a function, so its strings are put together only if Note calls it.
    misses_.Note(MissKind::kSlotNotRecorded, slot, [&] {
      return std::string(SlotName(slot)) + "(" + std::to_string(stamp) + ", pose)";
    });
    return false;
  }
  const std::string of_segment = segment != 0 ? " of segment " + std::to_string(segment) : "";
  if (match == PoseMatch::kEmptySegment) {
    misses_.Note(MissKind::kPoseOutsideRange, slot, [&] {
      return std::string(SlotName(slot)) + "(" + std::to_string(stamp) +
             ", pose): no pose recorded in segment " + std::to_string(segment) + " (after " +
             std::to_string(segment) + " recentres or tracker changes)";
    });
    return false;
  }
  if (match == PoseMatch::kBefore || match == PoseMatch::kAfter) {
    misses_.Note(MissKind::kPoseOutsideRange, slot, [&] {
      return std::string(SlotName(slot)) + "(" + std::to_string(stamp) +
             ", pose): recording clock " + std::to_string(recorded_stamp) +
             (match == PoseMatch::kBefore ? ", before " : ", after ") + "the recorded " +
             std::to_string(track.first_stamp(segment)) + " to " +
             std::to_string(track.last_stamp(segment)) + of_segment;
    });
  }
  return true;
}

// Before the environment call there are no players, so a handler set that early is dropped and not
// remembered for later. Open and Close below are ignored in the same way.
void Session::SetHandler(tools::EventKind kind, AnyHandler handler, void* user_data) {
  if (started()) players_[kind]->SetHandler(handler, user_data);
}
void Session::Open(tools::EventKind kind) {
  if (started()) players_[kind]->Open();
}
void Session::Close(tools::EventKind kind) {
  if (started()) players_[kind]->Close();
}

int64_t Session::DeliveriesDue(const char* kind) const {
  for (int k = 0; k < tools::kEventKinds; ++k) {
    // The null test comes first because strcmp must not get a null pointer; a null kind matches no
    // name and ends in -1.
    if (kind == nullptr || std::strcmp(kind, kStreamNames[k]) != 0) continue;
    return started() ? static_cast<int64_t>(players_[k]->due()) : 0;
  }
  return -1;
}

// Reads the live counters one after another without pausing the replay, so lines can stem from
// slightly different moments. Without a capture the report ends after the error, because
// everything further down reads recorded_.
std::string Session::Report() const {
  std::string out = std::string(tools::kReplayReportHeader) + "\n";
  AppendTextLine(&out, "capture.file", path_);
  AppendLine(&out, "capture.loaded %s", recorded_ != nullptr ? "yes" : "no");
  if (recorded_ == nullptr) {
    AppendTextLine(&out, "capture.error", error_);
    out += "end\n";
    return out;
  }
  const RecordedSession& r = *recorded_;
  const capture::HeaderRecord& h = r.header;
  AppendLine(&out, "capture.format %u.%u", h.format_major, h.format_minor);
  AppendTextLine(&out, "capture.recorder", h.recorder);
  AppendTextLine(&out, "capture.runtime_name", h.runtime_name);
  AppendTextLine(&out, "capture.runtime_author", h.runtime_author);
  AppendLine(&out, "capture.api_version %d", h.api_version);
  AppendTextLine(&out, "capture.settings", h.settings);
  AppendLine(&out, "capture.start_ns %lld", static_cast<long long>(h.boot_time_ns));
  AppendLine(&out, "capture.duration_ns %lld",
             static_cast<long long>(r.last_time_ns - h.boot_time_ns));
  AppendLine(&out, "capture.records %llu", static_cast<unsigned long long>(r.records));
  AppendLine(&out, "capture.ending %s", EndingName(r.ending));
  if (r.ending == capture::Ending::kCut || r.ending == capture::Ending::kCorrupt) {
    AppendLine(&out, "capture.ending_offset %llu",
               static_cast<unsigned long long>(r.ending_offset));
    AppendTextLine(&out, "capture.ending_message", r.ending_message);
  }
  if (r.vsync_hz > 0) AppendLine(&out, "capture.vsync_hz %.2f", r.vsync_hz);
  if (!r.frames.empty()) {
    AppendLine(&out, "capture.frame_size %ux%u", r.frames.front().width, r.frames.front().height);
  }
  AppendLine(&out, "capture.dropped %llu %llu %llu",
             static_cast<unsigned long long>(r.drops.slot_calls),
             static_cast<unsigned long long>(r.drops.events),
             static_cast<unsigned long long>(r.drops.camera_frames));
  if (started()) AppendLine(&out, "clock.shift_ns %lld", static_cast<long long>(shift_ns_));
  AppendLine(&out, "timing.source %s", recorded_timing_ ? "capture" : "replay");
  int filled = 0;
  for (uint32_t slot : h.filled_slots) {
    const tools::SlotShape* info = tools::FindSlot(static_cast<int>(slot));
    // The header's slot numbers come from the file, so one that FindSlot does not know is left out
    // of the count, as are the reserved slots.
    filled += info != nullptr && !info->reserved;
  }
  AppendLine(&out, "slots.filled %d", filled);
  for (int slot = 0; slot < KAVRO_RUNTIME_SLOT_COUNT; ++slot) {
    const uint64_t asked = asked_[slot].load(std::memory_order_relaxed);
    if (r.calls[slot] == 0 && asked == 0) continue;
    AppendLine(&out, "slot %d %s %llu %llu", slot, SlotName(slot),
               static_cast<unsigned long long>(r.calls[slot]),
               static_cast<unsigned long long>(asked));
  }
  for (int kind = 0; kind < tools::kEventKinds; ++kind) {
    const size_t recorded = r.deliveries[kind].size();
    StreamPlayer::Counts counts;
    if (started()) {
      counts = players_[kind]->counts();
    } else {
      counts.skipped = recorded;  // nothing can come before the environment call
    }
    AppendLine(&out, "stream %s %zu %zu %zu %zu", kStreamNames[kind], recorded, counts.delivered,
               counts.skipped, counts.due);
  }
  for (const Misses::Entry& miss : misses_.Entries()) {
    const std::string head =
        tools::Format("miss %s %d %s %llu", kMissNames[static_cast<int>(miss.kind)], miss.slot,
                      SlotName(miss.slot), static_cast<unsigned long long>(miss.line.count));
    // The call's wording is free text, so it goes through AppendTextLine as the line's last field,
    // while the head holds the fields separated by spaces.
    AppendTextLine(&out, head.c_str(), miss.line.first);
  }
  out += "end\n";
  return out;
}

Session* CurrentSession() { return g_current.load(std::memory_order_acquire); }
void SetCurrentSession(Session* session) { g_current.store(session, std::memory_order_release); }

Session& ProcessSession() {
  // The initialiser of a local static runs once, and threads that arrive meanwhile wait for it, so
  // the capture is read a single time. The static is a bare pointer, so no destructor runs at exit
  // while other threads may still use the session.
  static Session* session = [] {
    const char* path = std::getenv(kReplayCaptureVariable);
    Session* made =
        path != nullptr && path[0] != '\0'
            ? Session::FromFile(path).release()
            : new Session("", nullptr, std::string(kReplayCaptureVariable) + " is not set");
    if (made->loaded()) {
      // path is not null here, since a session made without a path holds no capture and takes the
      // other branch.
      __android_log_print(ANDROID_LOG_INFO, kLogTag, "capture %s: %llu records, %s", path,
                          static_cast<unsigned long long>(made->recorded()->records),
                          EndingName(made->recorded()->ending));
    } else {
      __android_log_print(ANDROID_LOG_ERROR, kLogTag, "no capture to replay: %s",
                          made->error().c_str());
    }
    SetCurrentSession(made);  // kept for the process: runtime threads use it until the end
    return made;
  }();
  return *session;
}

}  // namespace kavro::replay
