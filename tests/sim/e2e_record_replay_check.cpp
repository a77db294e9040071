// sim_e2e_check record-replay <out dir> <host command...> <session options...>
//
// A simulated session recorded through the inspector's recording mode
// (--record), its capture replayed twice through the replay runtime
// (--replay) with the same options, and a copy of the capture cut in the
// middle of a record after the first third of the frames replayed too. Then
// compared, from the sessions' comparison files:
// - every render pose of a replay is the recording's at the same display
//   time less the replay's clock shift, bit for bit (render-poses.csv);
// - the camera frames delivered are the recording's, in order per form,
//   byte for byte (their digests in camera-frames.csv);
// - the events are the recording's, in order within each kind, with the same
//   values (events.csv);
// - both replays alike;
// - the cut capture replays up to the cut and its summary says so: its
//   render poses before the cut are the recording's, its frames and events
//   of each kind the recording's first ones;
// - a recording killed (SIGKILL, as Android ends an app) in its frame loop
//   leaves a capture that reads as cut at its last whole record and replays
//   up to the cut: every render pose it holds is asked again, in order, at
//   its recorded stamp;
// - a recording that cannot be written is a problem of the session.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tests/sim/e2e_checks.h"
#include "tools/capture/capture_reader.h"
#include "tools/capture/record_codec.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A render pose with its times taken back to the recording's clock; the
// floats as the file gives them, which tells every float apart.
struct RenderPose {
  int64_t display_ns = 0;
  int64_t stamp_ns = 0;
  std::string floats;
  bool operator==(const RenderPose& o) const {
    return display_ns == o.display_ns && stamp_ns == o.stamp_ns && floats == o.floats;
  }
};

std::vector<std::string> DataLines(const std::string& path) {
  std::istringstream in(ReadFile(path));
  std::vector<std::string> lines;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// frame,display_time_ns,pose_timestamp_ns,px,py,pz,qx,qy,qz,qw
std::vector<RenderPose> RenderPoses(const std::string& dir, int64_t shift_ns) {
  std::vector<RenderPose> poses;
  for (const std::string& line : DataLines(dir + "/render-poses.csv")) {
    std::istringstream fields(line);
    std::string frame, display, stamp;
    std::getline(fields, frame, ',');
    std::getline(fields, display, ',');
    std::getline(fields, stamp, ',');
    RenderPose pose;
    pose.display_ns = std::stoll(display) - shift_ns;
    pose.stamp_ns = std::stoll(stamp) - shift_ns;
    std::getline(fields, pose.floats);
    poses.push_back(pose);
  }
  return poses;
}

// The lines of events.csv or camera-frames.csv by their first field (the
// event's kind, the frame's form), in file order.
std::map<std::string, std::vector<std::string>> ByKind(const std::string& path) {
  std::map<std::string, std::vector<std::string>> kinds;
  for (const std::string& line : DataLines(path)) {
    kinds[line.substr(0, line.find(','))].push_back(line);
  }
  return kinds;
}

struct Session {
  std::string name;
  std::string dir;
  Summary summary;
  int exit_code = -1;
  int64_t shift_ns = 0;
  std::vector<RenderPose> poses;
  std::map<std::string, std::vector<std::string>> events, frames;
};

bool Play(const std::vector<std::string>& host, const std::string& out_dir, const std::string& name,
          const std::vector<std::string>& extra, Session* run) {
  run->name = name;
  run->dir = out_dir + "/" + name;
  std::vector<std::string> args = host;
  args.insert(args.end(), extra.begin(), extra.end());
  if (!RunSession(args, run->dir, &run->exit_code, &run->summary)) return false;
  if (run->summary.Has("replay_clock_shift_ns"))
    run->shift_ns = std::stoll(run->summary.Text("replay_clock_shift_ns"));
  run->poses = RenderPoses(run->dir, run->shift_ns);
  run->events = ByKind(run->dir + "/events.csv");
  run->frames = ByKind(run->dir + "/camera-frames.csv");
  return true;
}

void ExpectExit(const Session& run, int expected) {
  e2e::ExpectExit(run.exit_code, expected, run.name + ": kavro-xr-sim");
}

// The first `count` of `whole` are `part` (all of it when count is -1).
void ExpectSame(const std::vector<std::string>& part, const std::vector<std::string>& whole,
                const std::string& what, bool prefix) {
  if (prefix ? part.size() > whole.size() : part.size() != whole.size()) {
    Fail(what + ": " + std::to_string(part.size()) + " against the recording's " +
         std::to_string(whole.size()));
    if (!prefix) return;
  }
  for (size_t i = 0; i < part.size() && i < whole.size(); ++i) {
    if (part[i] != whole[i]) {
      Fail(what + " " + std::to_string(i) + ": " + part[i] + " against the recording's " +
           whole[i]);
      return;
    }
  }
}

// The frames and events of each kind: the recording's (prefix: its first).
void ExpectDeliveries(const Session& run, const Session& recorded, bool prefix) {
  for (const auto* kinds : {&recorded.events, &recorded.frames}) {
    const auto& mine = kinds == &recorded.events ? run.events : run.frames;
    for (const auto& [kind, lines] : *kinds) {
      const auto found = mine.find(kind);
      ExpectSame(found == mine.end() ? std::vector<std::string>() : found->second, lines,
                 run.name + "'s " + kind, prefix);
    }
    for (const auto& [kind, lines] : mine) {
      if (kinds->count(kind) == 0)
        Fail(run.name + " got " + kind + ", which the recording never did");
    }
  }
}

void ExpectPoses(const Session& run, const Session& recorded, size_t count) {
  if (run.poses.size() != recorded.poses.size()) {
    Fail(run.name + " rendered " + std::to_string(run.poses.size()) + " poses, the recording " +
         std::to_string(recorded.poses.size()));
  }
  for (size_t i = 0; i < count && i < run.poses.size() && i < recorded.poses.size(); ++i) {
    const RenderPose& a = run.poses[i];
    const RenderPose& b = recorded.poses[i];
    if (!(a == b)) {
      Fail(run.name + "'s render pose " + std::to_string(i) + " at display time " +
           std::to_string(a.display_ns) + " (less the shift): " + std::to_string(a.stamp_ns) + " " +
           a.floats + "; the recording's at " + std::to_string(b.display_ns) + ": " +
           std::to_string(b.stamp_ns) + " " + b.floats);
      return;
    }
  }
}

// A replay of the whole capture asks nothing out of its recorded order: no
// miss but a pose asked at a time of the replay's own (the device queries'
// "now"), and delivers all it holds.
void ExpectWholeReplay(const Session& run) {
  ExpectExit(run, 0);
  const Summary& s = run.summary;
  s.Equals("replay", 1);
  s.EqualsText("replay_capture_ending", "clean");
  s.Equals("problems", 0);
  s.Equals("jni_warnings", 0);
  s.Equals("checks_failed", 0);
  if (run.shift_ns == 0) Fail(run.name + ": no clock shift");
  for (const char* kind : {"usb_status", "brightness", "sensor", "rotation", "camera_frames"}) {
    const std::string key = std::string("replay_") + kind;
    s.AtLeast(key + "_recorded", 1);
    s.Equals(key + "_delivered", s.Number(key + "_recorded"));
    s.Equals(key + "_skipped", 0);
  }
  for (const auto& [key, count] : s.WithPrefix("replay_miss.")) {
    if (key.rfind("replay_miss.pose_outside_range.", 0) != 0)
      Fail(run.name + ": " + key + " " + count);
  }
}

// The capture's record of the render pose of frame `frame` (the frame
// loop's getHeadPose calls are the only ones before the recentring).
bool PoseRecord(const std::string& capture, int frame, uint64_t* offset, uint64_t* length) {
  std::string error;
  std::unique_ptr<kavro::capture::CaptureReader> reader =
      kavro::capture::CaptureReader::OpenFile(capture, &error);
  if (reader == nullptr) {
    Fail("the recording's capture does not read: " + error);
    return false;
  }
  int poses = 0;
  for (kavro::capture::Record record; reader->Next(&record);) {
    if (record.kind == kavro::capture::RecordKind::kSlotCall &&
        record.slot_call.slot == KAVRO_SLOT_getHeadPose && poses++ == frame) {
      *offset = record.offset;
      *length = record.length;
      return true;
    }
  }
  Fail("the capture holds no render pose of frame " + std::to_string(frame));
  return false;
}

// The stamps of the render poses (the frame loop's getHeadPose calls) of a
// capture, in order, how it ended and where its unreadable rest begins.
std::vector<int64_t> RecordedStamps(const std::string& capture, kavro::capture::Ending* ending,
                                    uint64_t* ending_offset = nullptr) {
  std::vector<int64_t> stamps;
  std::string error;
  std::unique_ptr<kavro::capture::CaptureReader> reader =
      kavro::capture::CaptureReader::OpenFile(capture, &error);
  if (reader == nullptr) return stamps;
  for (kavro::capture::Record record; reader->Next(&record);) {
    if (record.kind == kavro::capture::RecordKind::kSlotCall &&
        record.slot_call.slot == KAVRO_SLOT_getHeadPose && !record.slot_call.arguments.empty())
      stamps.push_back(record.slot_call.arguments[0].integer);
  }
  if (ending != nullptr) *ending = reader->ending();
  if (ending_offset != nullptr) *ending_offset = reader->ending_offset();
  return stamps;
}

// A session recorded into a capture and killed once the capture holds
// `poses` render poses; its capture replayed.
void CheckKilledRecording(const std::string& out_dir, const std::vector<std::string>& host,
                          size_t poses) {
  const std::string capture = out_dir + "/killed.kxcap";
  const std::string killed_dir = out_dir + "/record-killed";
  fs::remove(capture);
  fs::remove_all(killed_dir);
  std::vector<std::string> args = host;
  // Frames enough that the kill lands in the frame loop, however slow.
  for (const char* arg :
       {"--frames", "100000", "--record", capture.c_str(), "--out", killed_dir.c_str()})
    args.push_back(arg);
  // Killed after 120 s at the latest, whatever the capture holds then.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  const int exit_code = Run(args, "", "", {}, [&] {
    return RecordedStamps(capture, nullptr).size() >= poses ||
           std::chrono::steady_clock::now() > give_up;
  });
  e2e::ExpectExit(exit_code, 128 + 9, "the killed recording");
  kavro::capture::Ending ending = kavro::capture::Ending::kClean;
  uint64_t cut_at = 0;
  const std::vector<int64_t> stamps = RecordedStamps(capture, &ending, &cut_at);
  if (ending != kavro::capture::Ending::kCut) Fail("the killed recording's capture is not cut");
  if (stamps.size() < poses)
    Fail("the killed recording holds " + std::to_string(stamps.size()) + " render poses");

  Session replayed;
  if (!Play(host, out_dir, "replay-killed", {"--replay", capture}, &replayed)) return;
  ExpectExit(replayed, 0);
  replayed.summary.EqualsText("replay_capture_ending", "cut");
  replayed.summary.Equals("replay_capture_ending_offset", static_cast<double>(cut_at));
  replayed.summary.Equals("problems", 0);
  for (size_t i = 0; i < stamps.size(); ++i) {
    if (i >= replayed.poses.size() || replayed.poses[i].stamp_ns != stamps[i]) {
      Fail("the killed recording's render pose " + std::to_string(i) + " at " +
           std::to_string(stamps[i]) + " is not asked again in the replay");
      return;
    }
  }
}

// A copy of the capture in which `count` render poses from frame `first`
// on took 50 ms each.
bool SlowPoses(const std::string& capture, const std::string& copy, int first, int count) {
  std::string error;
  std::unique_ptr<kavro::capture::CaptureReader> reader =
      kavro::capture::CaptureReader::OpenFile(capture, &error);
  if (reader == nullptr) {
    Fail("the recording's capture does not read: " + error);
    return false;
  }
  kavro::capture::RecordEncoder encoder;
  std::vector<uint8_t> bytes;
  encoder.Header(reader->header(), &bytes);
  int poses = 0;
  for (kavro::capture::Record r; reader->Next(&r);) {
    using kavro::capture::RecordKind;
    switch (r.kind) {
      case RecordKind::kSlotCall:
        if (r.slot_call.slot == KAVRO_SLOT_getHeadPose && poses++ >= first &&
            poses <= first + count) {
          r.slot_call.duration_ns = 50000000;
        }
        encoder.SlotCall(r.slot_call, &bytes);
        break;
      case RecordKind::kEvent:
        encoder.Event(r.event, &bytes);
        break;
      case RecordKind::kCameraFrame:
        r.camera_frame.encoding = kavro::capture::FrameEncoding::kRaw;
        encoder.CameraFrame(r.camera_frame, r.camera_frame.data.data(), r.camera_frame.data.size(),
                            &bytes);
        break;
      case RecordKind::kDrops:
        encoder.Drops(r.drops, &bytes);
        break;
      case RecordKind::kEnd:
        encoder.End(r.end, &bytes);
        break;
      default:
        break;
    }
  }
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

int FramesOption(const std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--frames") return std::atoi(args[i + 1].c_str());
  }
  return 240;
}

}  // namespace

int CheckRecordReplay(const std::string& out_dir, const std::vector<std::string>& host) {
  const int frames = FramesOption(host);
  const std::string capture = out_dir + "/session.kxcap";
  fs::create_directories(out_dir);  // --record writes into a folder that exists
  fs::remove(capture);

  Session recorded;
  if (!Play(host, out_dir, "record", {"--record", capture}, &recorded)) return 1;
  ExpectExit(recorded, 0);
  const Summary& r = recorded.summary;
  r.Equals("simulated_runtime", 1);
  r.Equals("problems", 0);
  r.Equals("recording", 1);
  r.EqualsText("recording_state", "on");
  r.EqualsText("recording_dropped", "0 0 0");
  r.Equals("replay", 0);
  if (recorded.poses.size() != static_cast<size_t>(frames))
    Fail("the recording rendered " + std::to_string(recorded.poses.size()) + " poses");
  for (const char* kind : {"usb_status", "brightness", "sensor", "rotation"}) {
    if (recorded.events[kind].empty()) Fail(std::string("the recording got no ") + kind + " event");
  }
  for (const char* form : {"argb", "nv21", "direct"}) {
    if (recorded.frames[form].empty()) Fail(std::string("the recording got no ") + form + " frame");
  }

  Session replays[2];
  for (int i = 0; i < 2; ++i) {
    if (!Play(host, out_dir, i == 0 ? "replay-a" : "replay-b", {"--replay", capture}, &replays[i]))
      return 1;
    ExpectWholeReplay(replays[i]);
    ExpectPoses(replays[i], recorded, recorded.poses.size());
    ExpectDeliveries(replays[i], recorded, false);
  }
  if (replays[0].shift_ns == replays[1].shift_ns)
    Fail("both replays have the clock shift " + std::to_string(replays[0].shift_ns));

  // The replay takes as long as the recorded calls did: a capture whose
  // render poses took 50 ms fails the timing check as the runtime would
  // have on the glasses.
  const std::string slow = out_dir + "/slow-poses.kxcap";
  if (!SlowPoses(capture, slow, 30, 3)) return 1;
  Session slowed;
  // This session's timing is judged (the others' at most warns: a busy machine).
  const char* untimed = std::getenv("KAVRO_INSPECTOR_TIMING");
  const std::string kept = untimed != nullptr ? untimed : "";
  unsetenv("KAVRO_INSPECTOR_TIMING");
  const bool played = Play(host, out_dir, "replay-slow", {"--replay", slow}, &slowed);
  if (untimed != nullptr) setenv("KAVRO_INSPECTOR_TIMING", kept.c_str(), 1);
  if (!played) return 1;
  ExpectExit(slowed, 3);
  slowed.summary.EqualsText("check.timing.getHeadPose", "failed");
  slowed.summary.EqualsText("replay_timing_source", "capture");
  // The faithful replay does not fail it (a call of the recording preempted
  // on a loaded machine may make it warn).
  const std::string faithful = replays[0].summary.Text("check.timing.getHeadPose");
  if (faithful != "passed" && faithful != "warned")
    Fail("a faithful replay's check.timing.getHeadPose is " + faithful);

  // --strict passes a faithful replay; a display rate and a frame size the
  // replay cannot honour are noted, not taken as applied.
  Session strict;
  if (!Play(host, out_dir, "replay-strict",
            {"--replay", capture, "--strict", "--hz", "60", "--size", "64x48"}, &strict))
    return 1;
  ExpectExit(strict, 0);
  strict.summary.Equals("replay_strict", 1);
  strict.summary.Equals("problems", 0);
  strict.summary.EqualsText("replay_capture_frame_size", "160x120");
  if (std::abs(std::stod(strict.summary.Text("replay_capture_vsync_hz")) - 90.0) > 1.0)
    Fail("the capture's vsync rate is " + strict.summary.Text("replay_capture_vsync_hz"));
  strict.summary.EqualsText("replay_not_applied", "hz,size");
  replays[0].summary.EqualsText("replay_not_applied", "-");

  // Cut in the middle of the record of the first render pose after the
  // first third of the frames.
  const int cut_frame = frames / 3;
  uint64_t offset = 0, length = 0;
  if (!PoseRecord(capture, cut_frame, &offset, &length)) return 1;
  const std::string cut = out_dir + "/cut.kxcap";
  fs::copy_file(capture, cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, offset + length / 2);
  Session replayed_cut;
  if (!Play(host, out_dir, "replay-cut", {"--replay", cut}, &replayed_cut)) return 1;
  // A cut capture is no problem of the session: it says so and goes on.
  ExpectExit(replayed_cut, 0);
  const Summary& c = replayed_cut.summary;
  c.EqualsText("replay_capture_ending", "cut");
  c.Equals("replay_capture_ending_offset", static_cast<double>(offset));
  c.AtLeast("replay_miss.beyond_recorded.getVsyncData", 1);
  c.Equals("problems", 0);
  ExpectPoses(replayed_cut, recorded, static_cast<size_t>(cut_frame));
  if (replayed_cut.poses.size() > static_cast<size_t>(cut_frame) &&
      replayed_cut.poses[cut_frame] == recorded.poses[cut_frame])
    Fail("the render pose whose record was cut is the recording's");
  ExpectDeliveries(replayed_cut, recorded, true);
  if (replayed_cut.frames["argb"].empty()) Fail("the cut replay delivered no frame");
  // Counts add up in every kind: what was not delivered was skipped.
  for (const char* kind : {"usb_status", "brightness", "sensor", "rotation", "camera_frames"}) {
    const std::string key = std::string("replay_") + kind;
    c.Equals(key + "_skipped", c.Number(key + "_recorded") - c.Number(key + "_delivered"));
  }
  // --strict makes the cut, and what the session missed after it, problems.
  Session strict_cut;
  if (!Play(host, out_dir, "replay-cut-strict", {"--replay", cut, "--strict"}, &strict_cut))
    return 1;
  ExpectExit(strict_cut, 3);
  strict_cut.summary.AtLeast("problems", 2);
  // A starved replay: the camera preview never started, its frames all skipped.
  Session starved;
  if (!Play(host, out_dir, "replay-starved", {"--replay", capture, "--strict", "--camera", "off"},
            &starved))
    return 1;
  ExpectExit(starved, 3);
  starved.summary.Equals("replay_camera_frames_delivered", 0);
  starved.summary.Equals("replay_camera_frames_skipped",
                         starved.summary.Number("replay_camera_frames_recorded"));

  CheckKilledRecording(out_dir, host, static_cast<size_t>(frames / 3));

  // A recording that cannot be written (the capture's name is a folder's) is
  // the session's problem: the capture asked for is not there.
  Session unrecorded;
  if (!Play(host, out_dir, "record-into-folder", {"--record", out_dir}, &unrecorded)) return 1;
  ExpectExit(unrecorded, 3);
  unrecorded.summary.EqualsText("recording_state", "failed");
  // The recording, and the inspector's error line that says why.
  unrecorded.summary.Equals("unexpected_error_lines", 1);
  unrecorded.summary.Equals("problems", 2);

  if (Failures() == 0) {
    std::printf(
        "passed: %zu render poses, %zu kinds of events and %zu of frames replayed as recorded, "
        "twice; the cut capture replayed up to frame %d\n",
        recorded.poses.size(), recorded.events.size(), recorded.frames.size(), cut_frame);
  }
  return Failures() == 0 ? 0 : 1;
}

}  // namespace e2e
