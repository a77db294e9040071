// A replay: the runtime that answers from a capture. It gives the recorded
// API version, runtime description and filled slots; fixes the clock shift
// (the replay's boot clock minus the recording's) at the first environment
// call, as the replay's time of the environment call minus the recording's
// start (the header's boot time, taken at the recorded environment call);
// answers every slot from the recorded calls (the pose rule of pose_track.h
// for the pose slots that take a time stamp, asked at the stamp less the
// shift; call order per slot and arguments for the others, the vsync stamp
// shifted to the replay's clock); plays the recorded events and frames
// (stream_player.h); and keeps the record of what the replayed session asked
// that the capture does not hold (misses.h).
//
// One session serves the process (the entry points' ProcessSession); the
// slot functions reach it through CurrentSession, which tests point at
// sessions of their own.
#ifndef KAVRO_REPLAY_REPLAY_SESSION_H
#define KAVRO_REPLAY_REPLAY_SESSION_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tools/capture/capture_records.h"
#include "tools/replay/frame_source.h"
#include "tools/replay/misses.h"
#include "tools/replay/recorded_session.h"
#include "tools/replay/stream_player.h"

namespace kavro::replay {

inline constexpr char kReplayCaptureVariable[] = "KAVRO_REPLAY_CAPTURE";
// "replay": the replay's calls take only their own time, not the recorded.
inline constexpr char kReplayTimingVariable[] = "KAVRO_REPLAY_TIMING";

class Session {
 public:
  // A session over the capture at path, read now; one that could not be
  // read answers nothing (error says why).
  static std::unique_ptr<Session> FromFile(const std::string& path);
  Session(std::string path, std::unique_ptr<RecordedSession> recorded, std::string error);
  ~Session();  // ends the deliveries' threads
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool loaded() const { return recorded_ != nullptr; }
  const std::string& error() const { return error_; }
  const RecordedSession* recorded() const { return recorded_.get(); }

  // The entry points.
  int32_t ApiVersion() const;
  void FillRuntimeInfo(RuntimeInfo* info) const;
  // Fills the recorded callable slots. The first call fixes the clock shift
  // from now_ns and starts the deliveries' threads.
  void Environment(RuntimeApi* table, int64_t now_ns);
  bool started() const { return started_.load(std::memory_order_acquire); }
  int64_t shift_ns() const { return shift_ns_; }

  // ---- For the slot functions (any thread).
  void NoteAsked(int slot);
  // A call of the slot begins: one that splits a group of pose tracks
  // moves the group's later reads to its next segment.
  void NoteSplit(int slot);
  // The pose for a stamp on the replay's clock, from the segment of the
  // splitting calls asked so far; false when the slot's segment holds no
  // recorded pose (the caller's record is then left as it is).
  bool AnswerPose(int slot, int64_t stamp, RuntimePose* pose, int32_t* result,
                  int64_t* duration_ns = nullptr);
  // Returns once the call that began at begin_ns has taken as long as the
  // recorded call it answered from (duration_ns), so that whoever times the
  // replay's calls (the inspector's timing checks) times the recorded
  // runtime's; at once when the recorded timing is off
  // (KAVRO_REPLAY_TIMING=replay) or the call took longer already.
  void TakeRecordedTime(int64_t begin_ns, int64_t duration_ns) const;
  bool recorded_timing() const { return recorded_timing_; }
  // The recorded answer of the next call with these arguments; null when
  // the capture holds none. describe() names the call for the report.
  template <typename Describe>
  const RecordedAnswer* NextAnswer(int slot, const std::vector<capture::Value>& arguments,
                                   Describe describe);
  // The deliveries' registrations, clears, preview starts and stops.
  void SetHandler(tools::EventKind kind, AnyHandler handler, void* user_data);
  void Open(tools::EventKind kind);
  void Close(tools::EventKind kind);
  // The deliveries of the kind's open epoch still to come (stream_player.h):
  // those the recording had before its closing; -1 for a name that is no
  // kind of kStreamNames. 0 before the start.
  int64_t DeliveriesDue(const char* kind) const;

  // The report of replay_report.h.
  std::string Report() const;

 private:
  bool Deliver(tools::EventKind kind, size_t index, const Delivery& delivery, AnyHandler handler,
               void* user_data);

  const std::string path_;
  const std::unique_ptr<RecordedSession> recorded_;
  const std::string error_;
  const bool recorded_timing_;
  int64_t shift_ns_ = 0;
  std::atomic<bool> started_{false};
  std::atomic<uint64_t> asked_[KAVRO_RUNTIME_SLOT_COUNT] = {};
  std::atomic<uint32_t> splits_[kPoseGroups] = {};  // the splitting calls asked, per group
  mutable Misses misses_;
  // The camera player's own: the frame read for the next delivery.
  FrameSource frame_source_;
  capture::CameraFrameRecord next_frame_;
  size_t next_frame_index_ = static_cast<size_t>(-1);
  std::unique_ptr<StreamPlayer> players_[tools::kEventKinds];  // once started
};

// The session the slot functions answer from (null: none, every slot
// answers zero and writes nothing).
Session* CurrentSession();
void SetCurrentSession(Session* session);

// The process's session over the capture KAVRO_REPLAY_CAPTURE names, read
// at the first call and kept for the process; it becomes the current one.
Session& ProcessSession();

template <typename Describe>
const RecordedAnswer* Session::NextAnswer(int slot, const std::vector<capture::Value>& arguments,
                                          Describe describe) {
  if (recorded_ == nullptr) return nullptr;
  const RecordedAnswer* answer = nullptr;
  size_t recorded = 0;
  switch (recorded_->answers.Next(slot, ArgumentKey(slot, arguments), &answer, &recorded)) {
    case Lookup::kAnswer:
      break;
    case Lookup::kBeyond:
      misses_.Note(MissKind::kBeyondRecorded, slot, [&] {
        return describe() + " asked more often than the " + std::to_string(recorded) +
               " recorded calls";
      });
      break;
    case Lookup::kNotRecorded:
      misses_.Note(MissKind::kArgumentsNotRecorded, slot, describe);
      break;
    case Lookup::kSlotNotRecorded:
      misses_.Note(MissKind::kSlotNotRecorded, slot, describe);
      break;
  }
  return answer;
}

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_REPLAY_SESSION_H
