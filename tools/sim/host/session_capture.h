// The session's capture. With --record the inspector's recording mode
// writes the session into a capture: the host gives it its capture settings
// (KAVRO_CAPTURE) before the runtime starts. With --replay the replay
// runtime (replay/replay_report.h) answers from a capture in place of the
// session's runtime: the host opens it before the session, where the
// inspector will open it, so that a file that is no capture is refused
// before anything starts; before each clear of a callback and each stop of
// the preview it waits until the replay has played what the recording
// delivered before that point; and at the end it reads the replay's report.
#ifndef KAVRO_SIM_HOST_SESSION_CAPTURE_H
#define KAVRO_SIM_HOST_SESSION_CAPTURE_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace kavro::simhost {

// The capture settings of a recorded session: the file, and the
// pass-through buffers whose size the host knows, so that a replay answers
// them as recorded: the camera parameters' buffers of the device queries
// (its own), and with the simulated runtime the hands' skeletons the sample
// plug-in reads (21 joints of three floats; another runtime may have fewer,
// and recording more bytes than the plug-in's buffer holds would read past
// it).
std::string RecordingSettings(const std::string& file, bool simulated_runtime);

// The replay runtime's report, read back.
struct ReplayStream {
  std::string kind;  // usb_status, brightness, sensor, rotation, camera_frames
  uint64_t recorded = 0, delivered = 0, skipped = 0, due = 0;
};
struct ReplayMiss {
  std::string what;  // slot_not_recorded, beyond_recorded, ...
  std::string slot;
  uint64_t count = 0;
  std::string first;  // the first such call, in words
};
struct ReplayFindings {
  bool read = false;  // the report was read whole
  // capture.* (file, runtime_name, duration_ns, records, ending,
  // ending_offset, ending_message, ...), clock.shift_ns, slots.filled
  std::map<std::string, std::string> values;
  std::vector<ReplayStream> streams;
  std::vector<ReplayMiss> misses;

  std::string Value(const std::string& key, const std::string& fallback = "") const;
  uint64_t MissedCalls() const;  // the misses' counts summed
  // cut or corrupt: the session was replayed up to where the capture stops.
  bool EndsEarly() const;
};
// The report's text into findings; false when it lacks its header or its
// end line.
bool ParseReplayReport(const std::string& text, ReplayFindings* findings);

// How long the host waits for the replay's deliveries before a clear or a
// stop: a replay with another script than the recorded one may find the
// recording's span of a kind much longer than its own.
inline constexpr int64_t kReplayDeliveryWaitNs = 2000000000;

class Replay {
 public:
  // Opens the replay runtime `library` over `capture` (which it reads now):
  // false with a message when it does not load or the file is no capture it
  // can replay (missing, not a capture, a newer format).
  static bool Open(const std::string& library, const std::string& capture, std::string* error);
  static bool Active();
  // Waits until the open epochs of these kinds (the report's stream names)
  // hold no delivery still to come, at most timeout_ns. Says what was still
  // due then, empty when nothing was.
  static std::string AwaitDeliveries(std::initializer_list<const char*> kinds, int64_t timeout_ns);
  static ReplayFindings Findings();
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SESSION_CAPTURE_H
