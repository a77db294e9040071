/*
 * Turns the records of a capture into one in-memory session. ReadRecordedSession makes a single
 * pass: AddSlotCall counts each slot call and files its answer in a pose track or the answer book,
 * while events and camera frames become deliveries. Call begin times and vsync stamps are gathered
 * on the side, because the display rate, the sorting of the tracks and the epochs need the whole
 * file and are worked out after the loop. File order matters during the pass: a pose's segment is
 * its group's split count at the moment its record is read.
 */
#include "tools/replay/recorded_session.h"

#include <algorithm>
#include <cstring>

#include "tools/foundation/slot_model.h"

namespace kavro::replay {
namespace {

void AddSlotCall(const capture::SlotCallRecord& call, RecordedSession* session) {
  // The slot number comes from the file and indexes calls and poses, so a number past the table is
  // dropped before any use.
  if (call.slot >= KAVRO_RUNTIME_SLOT_COUNT) return;
  const int slot = static_cast<int>(call.slot);
  ++session->calls[slot];
  // The answers after it are the next segment's (in the file's order: the
  // order the calls returned in).
  const int split = SplitGroupOf(slot);
  // Once two splits of a group are counted, the next pose recorded for that group goes into
  // segment 2.
  if (split >= 0) ++session->splits[split];
  const tools::SlotShape& shape = tools::kSlotShapes[slot];
  if (shape.TimedPose()) {
    // The stamp, and the record the runtime left in the caller's pose.
    const auto stamp = static_cast<size_t>(shape.Find(tools::Role::kTimeStamp));
    const auto record = static_cast<uint32_t>(shape.Find(tools::Role::kOutputRecord));
    // Without an integer stamp the answer has no place on the track; the call stays counted in
    // calls but adds no pose.
    if (call.arguments.size() <= stamp ||
        call.arguments[stamp].kind != capture::ValueKind::kInteger) {
      return;
    }
    for (const capture::Output& output : call.outputs) {
      // Only an output with exactly the size of a RuntimePose may be copied over one; a shorter or
      // longer buffer is passed over.
      if (output.argument != record || !output.recorded ||
          output.bytes.size() != sizeof(RuntimePose)) {
        continue;
      }
      RuntimePose pose;
      std::memcpy(&pose, output.bytes.data(), sizeof pose);
      const int32_t result = call.result.kind == capture::ValueKind::kInteger
                                 ? static_cast<int32_t>(call.result.integer)
                                 : 0;
      session->poses[slot].Add(call.arguments[stamp].integer, pose, result,
                               session->splits[PoseGroupOf(slot)], call.duration_ns);
    }
    return;
  }
  session->answers.Add(slot, ArgumentKey(slot, call.arguments),
                       RecordedAnswer{call.result, call.outputs, call.duration_ns});
}

// Epoch k of a kind: after the k-th opening call began (deliveries before
// the first opening count in the first epoch), and how long after it.
void AssignEpochs(std::vector<int64_t> openings, std::vector<Delivery>* deliveries) {
  // Calls are stored in the order they returned, but these are begin times, so they can be out of
  // order, and upper_bound needs them sorted.
  std::sort(openings.begin(), openings.end());
  for (Delivery& delivery : *deliveries) {
    const auto opened = std::upper_bound(openings.begin(), openings.end(), delivery.time_ns);
    // With openings at 100 and 200, a delivery at 150 gets epoch 0 and 50 ns, one at 200 gets
    // epoch 1 and 0 ns, and one at 50 has after = -1, which becomes epoch 0 and 0 ns.
    const int32_t after = static_cast<int32_t>(opened - openings.begin()) - 1;
    delivery.epoch = std::max<int32_t>(0, after);
    delivery.after_opening_ns = after >= 0 ? delivery.time_ns - openings[after] : 0;
  }
}

double VsyncRate(const std::vector<int64_t>& stamps) {
  std::vector<int64_t> intervals;
  for (size_t i = 1; i < stamps.size(); ++i) {
    // Repeated or backward stamps give no interval; counted as zero or negative ones they would
    // pull the median down.
    if (stamps[i] > stamps[i - 1]) intervals.push_back(stamps[i] - stamps[i - 1]);
  }
  if (intervals.empty()) return 0;
  // Only the middle element needs its sorted place. For an even count this is the upper of the two
  // middle ones: 16, 17, 33, 50 gives index 2, so 33.
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  return 1e9 / static_cast<double>(intervals[intervals.size() / 2]);
}

}  // namespace

// Sensor and rotation deliveries share one registration slot, so the same calls open the epochs of
// both. ReadRecordedSession uses the result as an array index for each kind below kEventKinds, so
// such a kind needs a case here.
int OpeningSlot(tools::EventKind kind) {
  switch (kind) {
    case tools::kUsbEvent:
      return KAVRO_SLOT_setOnUsbStatusUpdate;
    case tools::kBrightnessEvent:
      return KAVRO_SLOT_setOnGlassBrightUpdate;
    case tools::kSensorEvent:
    case tools::kRotationEvent:
      return KAVRO_SLOT_setOnSensorUpdate;
    case tools::kCameraEvent:
      return KAVRO_SLOT_startCameraPreview;
    default:
      return -1;
  }
}

std::unique_ptr<RecordedSession> ReadRecordedSession(const std::string& path, std::string* error) {
  std::unique_ptr<capture::CaptureReader> reader = capture::CaptureReader::OpenFile(path, error);
  if (reader == nullptr) return nullptr;
  auto session = std::make_unique<RecordedSession>();
  session->header = reader->header();
  // Starting from the boot time gives a capture with no later record a duration of 0.
  session->last_time_ns = session->header.boot_time_ns;
  std::vector<int64_t> openings[KAVRO_RUNTIME_SLOT_COUNT];
  std::vector<int64_t> vsync_stamps;
  capture::Record record;
  const auto later = [&session](int64_t time_ns) {
    session->last_time_ns = std::max(session->last_time_ns, time_ns);
  };
  while (reader->Next(&record)) {
    switch (record.kind) {
      case capture::RecordKind::kSlotCall: {
        const capture::SlotCallRecord& call = record.slot_call;
        AddSlotCall(call, session.get());
        if (call.slot == KAVRO_SLOT_getVsyncData &&
            call.result.kind == capture::ValueKind::kInteger)
          vsync_stamps.push_back(call.result.integer);
        // The begin time is kept, not the return time, so that a delivery made while the opening
        // call was still running falls into the epoch that call opens.
        if (call.slot < KAVRO_RUNTIME_SLOT_COUNT) openings[call.slot].push_back(call.begin_ns);
        later(call.begin_ns + call.duration_ns);
        break;
      }
      case capture::RecordKind::kEvent: {
        const int stream = capture::ToolsEventKind(record.event.kind);
        // An event with no stream is skipped entirely; its time does not extend the session
        // either.
        if (stream < 0) break;
        Delivery delivery;
        delivery.time_ns = record.event.time_ns;
        // At most four words are kept, however many the event holds, and the copy below takes
        // exactly that count.
        delivery.word_count = static_cast<uint32_t>(std::min<size_t>(record.event.words.size(), 4));
        std::copy_n(record.event.words.begin(), delivery.word_count, delivery.words);
        session->deliveries[stream].push_back(delivery);
        later(record.event.time_ns);
        break;
      }
      case capture::RecordKind::kCameraFrame: {
        const capture::CameraFrameRecord& f = record.camera_frame;
        Delivery delivery;
        delivery.time_ns = f.time_ns;
        // The delivery and its frame are pushed together, because Session::Deliver looks the frame
        // up in frames by the delivery's index; the two lists must stay in step.
        session->deliveries[tools::kCameraEvent].push_back(delivery);
        session->frames.push_back(RecordedFrame{f.size, static_cast<uint16_t>(f.width),
                                                static_cast<uint16_t>(f.height),
                                                static_cast<int64_t>(f.value), f.null_frame});
        later(f.time_ns);
        break;
      }
      case capture::RecordKind::kDrops:
        session->drops.slot_calls += record.drops.slot_calls;
        session->drops.events += record.drops.events;
        session->drops.camera_frames += record.drops.camera_frames;
        break;
      case capture::RecordKind::kEnd:
        later(record.end.time_ns);
        break;
      default:
        break;  // a kind of a later minor version
    }
  }
  session->vsync_hz = VsyncRate(vsync_stamps);
  session->ending = reader->ending();
  session->ending_offset = reader->ending_offset();
  session->ending_message = reader->ending_message();
  session->records = reader->records_read();
  for (int slot = 0; slot < KAVRO_RUNTIME_SLOT_COUNT; ++slot) session->poses[slot].Finish();
  for (int kind = 0; kind < tools::kEventKinds; ++kind) {
    AssignEpochs(openings[OpeningSlot(static_cast<tools::EventKind>(kind))],
                 &session->deliveries[kind]);
  }
  return session;
}

}  // namespace kavro::replay
