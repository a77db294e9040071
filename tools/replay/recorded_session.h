// A capture as a replay uses it, read once from its file up to its end (or
// its cut): the header, how the file ended, the answers of every slot
// (pose tracks for the pose slots that take a time stamp, the answer book
// for the others), and the deliveries of each kind with their epochs (see
// stream_player.h). Camera frames are kept by their place among the file's
// frames and their sizes; their bytes are read again as they are delivered.
#ifndef KAVRO_REPLAY_RECORDED_SESSION_H
#define KAVRO_REPLAY_RECORDED_SESSION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tools/capture/capture_reader.h"
#include "tools/capture/capture_records.h"
#include "tools/replay/answer_book.h"
#include "tools/replay/pose_splits.h"
#include "tools/replay/pose_track.h"
#include "tools/replay/stream_player.h"

namespace kavro::replay {

struct RecordedFrame {
  uint32_t size = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  int64_t value = 0;
  bool null_frame = false;
};

struct RecordedSession {
  capture::HeaderRecord header;
  capture::Ending ending = capture::Ending::kNotYet;
  uint64_t ending_offset = 0;
  std::string ending_message;
  uint64_t records = 0;                         // whole records read, the header included
  int64_t last_time_ns = 0;                     // the latest time any record names
  capture::DropsRecord drops;                   // the sums of the Drops records
  size_t calls[KAVRO_RUNTIME_SLOT_COUNT] = {};  // slot calls recorded, per slot
  PoseTrack poses[KAVRO_RUNTIME_SLOT_COUNT];    // the pose slots that take a time stamp
  uint32_t splits[kPoseGroups] = {};            // the calls recorded that split each group
  AnswerBook answers;                           // every other slot
  std::vector<Delivery> deliveries[tools::kEventKinds];
  std::vector<RecordedFrame> frames;  // the camera deliveries' frames, in file order
  // The recorded display's rate: 1 s over the median interval between
  // successive different vsync stamps the runtime answered (0: fewer than
  // two).
  double vsync_hz = 0;
};

// The slot whose k-th call opens epoch k of a kind of delivery.
int OpeningSlot(tools::EventKind kind);

// Reads the capture at path. Null, with the reason, when it is no capture
// a replay can read (missing, no header, a newer format); a cut or corrupt
// capture is read up to the cut, which ending says.
std::unique_ptr<RecordedSession> ReadRecordedSession(const std::string& path, std::string* error);

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_RECORDED_SESSION_H
