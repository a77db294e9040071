// The recorder: appends a session's records to a capture file.
//
// Producers (the recording wrappers on the render thread, the camera thread
// and the runtime's event threads) call Append*: each copies its record into
// a preallocated queue (ByteRing) and returns. They never block, never take
// a lock, never allocate and never make a system call; when the queue lacks
// the room the record is dropped and counted. The cost is a few copies of
// small fields, or one copy of the frame for a camera frame.
//
// A writer thread of the recorder's own takes the records from the queue
// every flush period (settings flush=, default 50 ms), encodes them,
// compresses camera frames (zlib, settings compression=), and writes them to
// the file with write(2), so that a killed process loses at most the records
// of the last period (and any backlog the writer had not caught up with).
// Close drains the queue, writes the end record and syncs the file.
//
// The recorder must outlive every thread that may call Append* on it: the
// recording runtime keeps it for the process's lifetime.
#ifndef KAVRO_CAPTURE_RECORDER_H
#define KAVRO_CAPTURE_RECORDER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tools/capture/byte_ring.h"
#include "tools/capture/capture_records.h"
#include "tools/capture/capture_settings.h"
#include "tools/capture/record_codec.h"
#include "tools/capture/slot_call.h"

namespace kavro::capture {

// What the header records of the runtime: its entry points' answers and the
// slots it filled.
struct SessionInfo {
  int32_t api_version = 0;
  RuntimeInfo runtime_info{};
  std::vector<uint32_t> filled_slots;  // increasing slot indices
};
// The indices of the table's non-null slots, reserved ones included.
std::vector<uint32_t> FilledSlots(const RuntimeApi& table);

enum class Appended {
  kQueued,   // in the queue: it will be in the file
  kSkipped,  // left out by the settings (frames=off, frames=every:N)
  kDropped,  // the queue was full, or the record larger than the queue: counted
  kClosed,   // the recorder is closed
};

// Told of drops as the writer notes them (every flush period at most, on
// the writer thread): the records dropped so far, per kind, in the end
// record's dropped_* fields. It must not call the recorder.
using DropsListener = std::function<void(const EndRecord& dropped_so_far)>;

class Recorder {
 public:
  // Creates (or truncates) the file at path, writes the header and starts
  // the writer thread. Null, with a reason, when the file cannot be created
  // or written, or recording is off in the settings.
  static std::unique_ptr<Recorder> Open(const std::string& path, const Settings& settings,
                                        const SessionInfo& session, std::string* error,
                                        DropsListener on_drops = nullptr);
  ~Recorder();  // closes
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // ---- Producers: any thread.
  // A slot call; the calling thread is recorded as the call's thread.
  Appended Append(const SlotCall& call);
  // A handler call of the runtime: `count` words (at most 8) in order.
  Appended AppendEvent(EventKind kind, const uint64_t* words, uint32_t count, int64_t time_ns);
  // A camera frame handler call: `size` bytes at frame (null: none).
  Appended AppendCameraFrame(const uint8_t* frame, uint32_t size, uint16_t width, uint16_t height,
                             int64_t value, int64_t time_ns);

  const Settings& settings() const { return settings_; }
  // The byte count to record of a pass-through buffer slot's buffer; 0:
  // record the call with AddOutputNotRecorded.
  uint32_t BufferBytes(int slot) const {
    return slot >= 0 && slot < KAVRO_RUNTIME_SLOT_COUNT ? settings_.buffer_bytes[slot] : 0;
  }

  // ---- Control: not from a producer's hot path.
  // Returns once everything queued before the call is written to the file.
  void Flush();
  // Drains the queue, writes the end record, syncs and closes the file.
  // False when anything could not be written (error() says what). Later
  // Append* calls return kClosed. Idempotent.
  bool Close();
  // The first write error; empty when none.
  std::string error() const;
  // The end record's figures; final once Close returned. The dropped
  // counts are the producers' own, up to the moment, even while the writer
  // is held up.
  EndRecord totals() const;

 private:
  Recorder(int fd, const Settings& settings, DropsListener on_drops);
  enum RawKind : uint8_t { kRawSlotCall = 1, kRawEvent = 2, kRawCameraFrame = 3 };
  enum DropKind { kDropSlotCall, kDropEvent, kDropCameraFrame, kDropKinds };

  // Queues a slot call whose outputs all have their sizes.
  Appended Queue(const SlotCall& call);
  Appended Dropped(DropKind kind);
  // Reserves a record's bytes in the queue: kQueued when reserved, else
  // kClosed, or kDropped (counted as a drop of `kind`).
  Appended Reserve(uint64_t length, DropKind kind, uint64_t* position);
  void WriterLoop();
  // Takes the queued records (at most one ring's worth) into out_.
  void Drain();
  void EncodeSlotCall(const std::vector<uint8_t>& raw);
  void EncodeEvent(const std::vector<uint8_t>& raw);
  void EncodeCameraFrame(const std::vector<uint8_t>& raw);
  void NoteDrops();
  void WriteOut();
  void Publish();
  void Finish();

  const Settings settings_;
  const DropsListener on_drops_;
  ByteRing ring_;
  std::atomic<uint64_t> frames_seen_{0};
  std::atomic<uint64_t> frames_skipped_{0};
  std::atomic<uint64_t> dropped_[kDropKinds] = {};

  // The writer thread's own (the opening thread's before it starts).
  int fd_;
  bool write_failed_ = false;
  EndRecord counts_;
  RecordEncoder encoder_;
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> out_;
  std::vector<uint8_t> filtered_;
  std::vector<uint8_t> deflated_;
  EventRecord event_;
  struct Deflater;
  std::unique_ptr<Deflater> deflater_;

  // Control, guarded by mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable flushed_;
  bool stop_ = false;
  bool closed_ = false;
  uint64_t flush_requested_ = 0;
  uint64_t flush_done_ = 0;
  std::string error_;
  EndRecord totals_;  // counts_, published after each pass
  std::thread writer_;
};

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_RECORDER_H
