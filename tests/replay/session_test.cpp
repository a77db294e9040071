// A session of the real library, in a real JVM under -Xcheck:jni, recorded
// through the inspector in recording mode against a runtime and replayed
// through the replay runtime: the replay gives the library the same render
// poses at the same display times (shifted to its clock) bit for bit, the
// same camera frames byte for byte in each delivery form (ARGB, NV21,
// direct), the same events in the same order within each kind, and the same
// configuration texts, hand skeletons and device answers; two replays of
// one capture give the same; a capture cut inside the record of a render
// pose replays up to the cut and its report says so.
//
// Each run is a process of its own (the library loads its runtime once per
// process), named by KAVRO_REPLAY_RUN:
//   record    the runtime KAVRO_REPLAY_RECORDED_RUNTIME through the inspector
//             into DIR/session.kxcap; the process ends with quick_exit, as
//             the simulator's host does, which closes the capture
//   replay-a  the capture through the replay runtime
//   replay-b  again
//   cut       a copy of the capture cut inside the record of a render pose
//   compare   the runs' files against each other
// Each run writes what the managed scripts and the plug-in's calls saw to
// DIR/RUN.seen, a replay also its runtime's report to DIR/RUN.report.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/foundation/init_support.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"
#include "tests/rig/sanitizer_hooks.h"
#include "tests/rig/scratch_folder.h"
#include "tools/capture/capture_reader.h"
#include "tools/foundation/boot_clock.h"
#include "tools/replay/replay_report.h"

#if !defined(KAVRO_TEST_INSPECTOR) || !defined(KAVRO_TEST_REPLAY_RUNTIME)
#error "the build names the inspector and the replay runtime"
#endif

namespace rig {
void RegisterJvmEnvironment();
}

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}
std::string Dir() { return Env("KAVRO_REPLAY_DIR"); }
std::string RunName() { return Env("KAVRO_REPLAY_RUN"); }
std::string CapturePath() { return Dir() + "/session.kxcap"; }

constexpr int kFrames = 45;
constexpr int kCameraForms[] = {KAVRO_CAMERA_DATA_ARGB, KAVRO_CAMERA_DATA_NV21,
                                KAVRO_CAMERA_DATA_DIRECT};  // one preview each
constexpr int kHandBytes = 21 * 3 * 4;                      // the skeleton of a hand
constexpr int64_t kWakeMarginNs = 500000;

std::string Hex(const void* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(2 * size, '0');
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[p[i] >> 4];
    text[2 * i + 1] = kDigits[p[i] & 15];
  }
  return text;
}
std::string Word(const void* word) { return std::to_string(reinterpret_cast<uintptr_t>(word)); }

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path << " is missing: its run failed";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- What the managed callbacks received, on the runtime's threads.

struct Received {
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> events;  // by kind, in arrival order
  std::vector<std::string> frames;                         // of the current preview
};
Received& Got() {
  static auto* received = new Received();  // runtime threads may call until the end
  return *received;
}
void Add(const std::string& kind, std::string event) {
  std::lock_guard<std::mutex> lock(Got().mutex);
  Got().events[kind].push_back(std::move(event));
}
void OnUsb(bool connected) { Add("usb", connected ? "true" : "false"); }
void OnBrightness(int32_t brightness) { Add("brightness", std::to_string(brightness)); }
void OnSensor(void* a, void* b, void* c, void* d) {
  Add("sensor", Word(a) + " " + Word(b) + " " + Word(c) + " " + Word(d));
}
void OnRotation(void* a, void* b, void* c) {
  Add("rotation", Word(a) + " " + Word(b) + " " + Word(c));
}
void OnFrame(uint8_t* data, uint32_t size, int32_t width, int32_t height, int64_t value) {
  std::string frame = std::to_string(size) + " " + std::to_string(width) + "x" +
                      std::to_string(height) + " " + std::to_string(value) + " " + Hex(data, size);
  std::lock_guard<std::mutex> lock(Got().mutex);
  Got().frames.push_back(std::move(frame));
}

size_t Count(const std::string& kind) {
  std::lock_guard<std::mutex> lock(Got().mutex);
  return kind == "frames" ? Got().frames.size() : Got().events[kind].size();
}
void AwaitCount(const std::string& kind, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Count(kind) < count) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "waited in vain for " << count << " " << kind << " (got " << Count(kind) << ")";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// ---- What to wait for before each clear or stop.

struct Expect {
  size_t frames[3];  // delivered to the scripts in each preview
  size_t usb, brightness, sensor, rotation;
};
// A recording: enough of everything.
constexpr Expect kRecordingExpects = {{3, 3, 3}, 1, 1, 20, 20};

// A replay: everything its capture holds. The frames of the k-th preview are
// those after the recording's k-th preview start; the library keeps the
// first of an ARGB or NV21 preview to prepare.
Expect FromCapture(const std::string& path) {
  Expect expect{};
  std::string error;
  std::unique_ptr<kavro::capture::CaptureReader> reader =
      kavro::capture::CaptureReader::OpenFile(path, &error);
  EXPECT_NE(reader, nullptr) << error;
  if (reader == nullptr) return expect;
  std::vector<int64_t> starts;
  std::vector<int64_t> frame_times;
  kavro::capture::Record record;
  while (reader->Next(&record)) {
    using kavro::capture::EventKind;
    using kavro::capture::RecordKind;
    if (record.kind == RecordKind::kSlotCall &&
        record.slot_call.slot == KAVRO_SLOT_startCameraPreview) {
      starts.push_back(record.slot_call.begin_ns);
    } else if (record.kind == RecordKind::kCameraFrame) {
      frame_times.push_back(record.camera_frame.time_ns);
    } else if (record.kind == RecordKind::kEvent) {
      switch (record.event.kind) {
        case EventKind::kUsbStatus:
          ++expect.usb;
          break;
        case EventKind::kGlassBrightness:
          ++expect.brightness;
          break;
        case EventKind::kSensor:
          ++expect.sensor;
          break;
        case EventKind::kRotation:
          ++expect.rotation;
          break;
        default:
          break;
      }
    }
  }
  size_t sent[3] = {};
  for (int64_t time : frame_times) {
    size_t preview = 0;
    while (preview + 1 < starts.size() && starts[preview + 1] <= time) ++preview;
    if (preview < 3) ++sent[preview];
  }
  for (int k = 0; k < 3; ++k) {
    const bool prepares = kCameraForms[k] != KAVRO_CAMERA_DATA_DIRECT;
    expect.frames[k] = prepares && sent[k] > 0 ? sent[k] - 1 : sent[k];
  }
  return expect;
}

// ---- The session, as the managed scripts and the XR plug-in play it.

void Play(const std::string& app_lib, const Expect& expect, std::vector<std::string>* seen) {
  rig::LoadLibraryFromJava();
  rig::control::SetString("nativeLibPath", app_lib.c_str());
  rig::control::SetString("soList", support::WriteList("empty-list.txt", "").c_str());
  support::InitializeFromScripts(support::NewContext());

  setOnUsbStatusUpdate(&OnUsb);
  setOnGlassBrightUpdate(&OnBrightness);
  // The rotation callback first: the sensor's registration starts the
  // runtime's rotation events too, and one that came before the rotation
  // callback was set would reach the library but not the scripts, in the
  // recording or in a replay, whichever ran slower.
  setOnRotationUpdate(&OnRotation);
  setOnSensorUpdate(&OnSensor);
  // The configuration texts and the device's figures.
  const struct {
    const char* key;
    void (*get)(std::string*);
  } configs[] = {
      {"yy_ost", &getYyOstConfig}, {"zq_ost", &getZqOstConfig}, {"ez_calib", &getEzCalConfig}};
  for (const auto& config : configs) {
    std::string text;
    config.get(&text);
    seen->push_back(std::string("config ") + config.key + " " + Hex(text.data(), text.size()));
  }
  setGlassBrightness(60);
  seen->push_back("brightness " + std::to_string(getGlassBrightness()));
  seen->push_back(std::string("usb ") + (isUsbConnect() ? "connected" : "not connected"));
  openHeadTracker();
  openGestureTracker();

  // One preview in each delivery form.
  for (int k = 0; k < 3; ++k) {
    {
      std::lock_guard<std::mutex> lock(Got().mutex);
      Got().frames.clear();
    }
    setOnCameraDataUpdate(&OnFrame, static_cast<uint8_t>(kCameraForms[k]));
    startCameraPreview();
    AwaitCount("frames", expect.frames[k]);
    stopCameraPreview();
    clearOnCameraDataUpdate();
    std::lock_guard<std::mutex> lock(Got().mutex);
    for (const std::string& frame : Got().frames) {
      seen->push_back("frame " + std::to_string(kCameraForms[k]) + " " + frame);
    }
  }

  // The plug-in's frame loop: the vsync record, the render pose for the
  // display time two periods ahead, the hands; paced by the vsync.
  for (int i = 0; i < kFrames; ++i) {
    const VsyncData vsync = getVsyncData();
    const int64_t display =
        std::llround(vsync.vsyncTimestampNs +
                     2.0 * (vsync.vsyncPeriodNs > 0 ? vsync.vsyncPeriodNs : 1e9 / 60.0));
    Position3f position{};
    Quaternion4f orientation{};
    getHeadPoseWithFlag(1, display, &position, &orientation);
    seen->push_back("vsync " + std::to_string(i) + " " +
                    std::to_string(static_cast<int64_t>(vsync.vsyncTimestampNs)) + " " +
                    Hex(&vsync.vsyncPeriodNs, sizeof(double)));
    seen->push_back("pose " + std::to_string(i) + " " + std::to_string(display) + " " +
                    Hex(&position, sizeof position) + " " + Hex(&orientation, sizeof orientation));
    const int32_t hands = getTrackingHandNum();
    for (int32_t hand = 0; hand < hands && hand < 2; ++hand) {
      unsigned char skeleton[kHandBytes] = {};
      getTrackingHandSkeletonCAM(skeleton, hand);
      seen->push_back("hand " + std::to_string(i) + " " + std::to_string(hand) + " " +
                      Hex(skeleton, sizeof skeleton));
    }
    const int64_t target =
        static_cast<int64_t>(vsync.vsyncTimestampNs + vsync.vsyncPeriodNs) + kWakeMarginNs;
    const int64_t now = kavro::tools::BootTimeNs();
    if (vsync.vsyncTimestampNs > 0 && target > now && target - now < 100000000) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(target - now));
    }
  }

  AwaitCount("usb", expect.usb);
  AwaitCount("brightness", expect.brightness);
  AwaitCount("sensor", expect.sensor);
  AwaitCount("rotation", expect.rotation);
  clearOnSensorUpdate();
  clearOnGlassBrightUpdate();
  clearOnUsbStatusUpdate();
  closeGestureTracker();
  closeHeadTracker();
  std::lock_guard<std::mutex> lock(Got().mutex);
  for (const auto& [kind, events] : Got().events) {
    for (const std::string& event : events) seen->push_back("event " + kind + " " + event);
  }
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path << " is missing: its run failed";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An app library folder holding the runtime the library will load.
std::string AppLibrary(const std::string& runtime) {
  const std::string dir = Dir() + "/" + RunName() + "-lib";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::create_symlink(runtime, dir + "/libQvsRuntime.so");
  return dir;
}

std::string ReportOf(const std::string& library, const char* function) {
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(handle, nullptr) << library;
  if (handle == nullptr) return "";
  const auto report = reinterpret_cast<KavroReplayReportFn>(dlsym(handle, function));
  EXPECT_NE(report, nullptr) << function;
  std::string text;
  if (report != nullptr) {
    text.resize(report(nullptr, 0) + 1);
    report(text.data(), text.size());
    text.pop_back();
  }
  dlclose(handle);
  return text;
}

// The value of a report's line by its key ("" when absent).
std::string ReportValue(const std::string& report, const std::string& key) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// ---- The runs.

void Record() {
  const std::string capture = CapturePath();
  std::remove(capture.c_str());
  setenv("KAVRO_INSPECTED_RUNTIME", Env("KAVRO_REPLAY_RECORDED_RUNTIME").c_str(), 1);
  setenv("KAVRO_CAPTURE", ("file=" + capture + ",buffer=getTrackingHandSkeletonCAM:252").c_str(),
         1);
  const std::string app_lib = AppLibrary(KAVRO_TEST_INSPECTOR);
  std::vector<std::string> seen;
  Play(app_lib, kRecordingExpects, &seen);
  WriteLines(Dir() + "/record.seen", seen);
  const std::string report = ReportOf(app_lib + "/libQvsRuntime.so", "kavroInspectorReport");
  EXPECT_EQ(ReportValue(report, "recording.state"), "on") << report;
  EXPECT_EQ(ReportValue(report, "recording.file"), capture);
}

void Replay(bool cut) {
  std::string capture = CapturePath();
  if (cut) {
    // Inside the record of the render pose half way through the frame loop.
    std::string error;
    auto reader = kavro::capture::CaptureReader::OpenFile(capture, &error);
    ASSERT_NE(reader, nullptr) << error;
    int poses = 0;
    uint64_t cut_at = 0;
    for (kavro::capture::Record record; cut_at == 0 && reader->Next(&record);) {
      if (record.kind == kavro::capture::RecordKind::kSlotCall &&
          record.slot_call.slot == KAVRO_SLOT_getHeadPose && ++poses == kFrames / 2) {
        cut_at = record.offset + record.length / 2;
      }
    }
    ASSERT_NE(cut_at, 0u);
    const std::string copy = Dir() + "/cut.kxcap";
    fs::copy_file(capture, copy, fs::copy_options::overwrite_existing);
    fs::resize_file(copy, cut_at);
    capture = copy;
  }
  setenv("KAVRO_REPLAY_CAPTURE", capture.c_str(), 1);
  const std::string app_lib = AppLibrary(KAVRO_TEST_REPLAY_RUNTIME);
  std::vector<std::string> seen;
  Play(app_lib, FromCapture(capture), &seen);
  const std::string report = ReportOf(app_lib + "/libQvsRuntime.so", "kavroReplayReport");
  seen.push_back("shift " + ReportValue(report, "clock.shift_ns"));
  WriteLines(Dir() + "/" + RunName() + ".seen", seen);
  WriteLines(Dir() + "/" + RunName() + ".report", {report});
}

// ---- The comparison.

struct Lines {
  int64_t shift = 0;
  std::vector<std::string> all;  // every line, times taken back to the recording's clock
  std::vector<std::string> poses;
  std::map<std::string, std::vector<std::string>> by_kind;  // "frame", "event usb", ...
};

// The display and vsync times less the run's clock shift: what they were on
// the recording's clock.
Lines Normalised(const std::string& run) {
  Lines out;
  const std::vector<std::string> lines = ReadLines(Dir() + "/" + run + ".seen");
  for (const std::string& line : lines) {
    if (line.rfind("shift ", 0) == 0) out.shift = std::stoll(line.substr(6));
  }
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string kind, index, time, rest;
    words >> kind;
    if (kind == "shift") continue;
    std::string normal = line;
    if (kind == "pose" || kind == "vsync") {
      words >> index >> time;
      std::getline(words, rest);
      normal = kind + " " + index + " " + std::to_string(std::stoll(time) - out.shift) + rest;
      if (kind == "pose") out.poses.push_back(normal);
    }
    std::string group = kind;
    if (kind == "event" || kind == "frame") {
      words >> index;
      group += " " + index;  // the event's kind, the frame's form
    }
    out.by_kind[group].push_back(normal);
    out.all.push_back(normal);
  }
  return out;
}

void ExpectPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& whole,
                  const std::string& what) {
  ASSERT_LE(prefix.size(), whole.size()) << what;
  for (size_t i = 0; i < prefix.size(); ++i) {
    ASSERT_EQ(prefix[i], whole[i]) << what << " " << i;
  }
}

void Compare() {
  const Lines recorded = Normalised("record");
  const Lines a = Normalised("replay-a");
  const Lines b = Normalised("replay-b");
  ASSERT_EQ(recorded.poses.size(), static_cast<size_t>(kFrames));
  EXPECT_NE(a.shift, 0);
  // Every line the same: poses at the same display times bit for bit, the
  // frames of each form byte for byte, the events of each kind in order,
  // the texts, hands and figures; and the two replays alike.
  for (const auto& [group, lines] : recorded.by_kind) {
    SCOPED_TRACE(group);
    EXPECT_EQ(a.by_kind.at(group).size(), lines.size());
    ExpectPrefix(lines, a.by_kind.at(group), "replay-a against the recording");
  }
  EXPECT_EQ(a.by_kind.size(), recorded.by_kind.size());
  for (const char* group : {"frame 1", "frame 2", "frame 3", "event usb", "event brightness",
                            "event sensor", "event rotation", "hand", "config"}) {
    EXPECT_GT(recorded.by_kind.count(group), 0u) << "the recording holds no " << group;
  }
  EXPECT_EQ(a.all, recorded.all);
  EXPECT_EQ(b.all, a.all) << "two replays of one capture";

  // A faithful replay asks nothing the capture does not hold, and delivers
  // everything it holds.
  const std::string report = FileText(Dir() + "/replay-a.report");
  EXPECT_EQ(ReportValue(report, "capture.ending"), "clean") << report;
  EXPECT_EQ(report.find("\nmiss "), std::string::npos) << report;
  std::istringstream streams(report);
  for (std::string line; std::getline(streams, line);) {
    if (line.rfind("stream ", 0) != 0) continue;
    std::istringstream words(line);
    std::string word, kind;
    size_t held = 0, delivered = 0, skipped = 0;
    words >> word >> kind >> held >> delivered >> skipped;
    EXPECT_EQ(delivered, held) << line;
    if (kind != "camera_frames") {
      EXPECT_GT(held, 0u) << line;
    }
  }

  // The cut capture: up to the cut everything as recorded, then the misses.
  const Lines cut = Normalised("cut");
  const std::string cut_report = FileText(Dir() + "/cut.report");
  EXPECT_EQ(ReportValue(cut_report, "capture.ending"), "cut") << cut_report;
  EXPECT_NE(ReportValue(cut_report, "capture.ending_offset"), "");
  EXPECT_NE(ReportValue(cut_report, "capture.ending_message").find("incomplete"), std::string::npos)
      << cut_report;
  // The render poses recorded before the cut are the recording's; the
  // others were asked of a capture that no longer holds them.
  ASSERT_EQ(cut.poses.size(), recorded.poses.size());
  const size_t kept = kFrames / 2 - 1;
  ExpectPrefix(std::vector<std::string>(recorded.poses.begin(), recorded.poses.begin() + kept),
               cut.poses, "the render poses before the cut");
  EXPECT_NE(cut.poses[kept], recorded.poses[kept]) << "the pose whose record was cut";
  EXPECT_NE(cut_report.find("\nmiss beyond_recorded 41 getVsyncData "), std::string::npos)
      << cut_report;
  EXPECT_NE(cut_report.find("\nmiss pose_outside_range 3 getHeadPose "), std::string::npos)
      << cut_report;
  for (const auto& [group, lines] : cut.by_kind) {
    if (group == "pose" || group == "vsync" || group == "hand") continue;
    ExpectPrefix(lines, recorded.by_kind.at(group), "the cut replay's " + group);
  }
}

TEST(ReplaySession, Run) {
  ASSERT_FALSE(Dir().empty());
  const std::string run = RunName();
  if (run == "record") {
    Record();
  } else if (run == "replay-a" || run == "replay-b") {
    Replay(false);
  } else if (run == "cut") {
    Replay(true);
  } else if (run == "compare") {
    Compare();
  } else {
    FAIL() << "unknown run '" << run << "'";
  }
}

}  // namespace

// Like the JVM tests' main, but the process ends with quick_exit, as the
// simulator's host ends: the inspector's recording closes its capture then.
int main(int argc, char** argv) {
  rig::InstallLogCapture();
  testing::InitGoogleTest(&argc, argv);
  if (RunName() != "compare") rig::RegisterJvmEnvironment();
  int result = RUN_ALL_TESTS();
  rig::RemoveScratchFolder();
  if (rig::RunLeakCheck() != 0 && result == 0) result = 1;
  std::fflush(nullptr);
  std::quick_exit(result);
}
