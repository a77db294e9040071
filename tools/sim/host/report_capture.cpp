// The report's parts about the session's capture: the replay (--replay),
// from the replay runtime's report, and the recording (--record, or
// KAVRO_CAPTURE), from the inspector's recording lines.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "tools/sim/host/report_lines.h"
#include "tools/sim/host/report_sections.h"

namespace kavro::simhost {
namespace {

long long Number(const std::string& text) { return std::atoll(text.c_str()); }

// The order of the tests matters: the last sentence calls whatever is not "cut" corrupt, so
// "clean" and endings that EndsEarly() does not accept have to return before it.
std::string Ending(const ReplayFindings& f) {
  const std::string ending = f.Value("capture.ending", "?");
  if (ending == "clean") return "it ended cleanly (its end record)";
  if (!f.EndsEarly()) return "its ending is unknown (" + ending + ")";
  return Format("it is %s at byte %s (%s): replayed up to the %s",
                ending == "cut" ? "CUT" : "CORRUPT", f.Value("capture.ending_offset", "?").c_str(),
                f.Value("capture.ending_message").c_str(), ending == "cut" ? "cut" : "corruption");
}

// Two sources count: a file asked for with --record, even if the inspector reports no recording,
// so that a failed one still gets its section; and a state other than "off", which covers
// KAVRO_CAPTURE without --record.
bool Recording(const SessionRecord& r) {
  const std::string state = r.inspection.Value("recording.state", "off");
  return !r.record_file.empty() || state != "off";
}

// The inspector's "CALLS EVENTS FRAMES" in words.
std::string RecordCounts(const std::string& counts) {
  // sscanf leaves the variables it cannot fill untouched, so the zeros stand in for what is
  // lacking: "12 5" gives 12 slot calls, 5 events and 0 camera frames.
  long long calls = 0, events = 0, frames = 0;
  std::sscanf(counts.c_str(), "%lld %lld %lld", &calls, &events, &frames);
  return Format("%lld slot calls, %lld events, %lld camera frames", calls, events, frames);
}

// What a replay cannot honour, as the option's name and a note: the
// display's rate and the camera's frames are the capture's.
std::vector<std::pair<std::string, std::string>> NotHonoured(const SessionRecord& r) {
  std::vector<std::pair<std::string, std::string>> options;
  if (r.options.replay.empty()) return options;
  const ReplayFindings& f = r.replay;
  const double recorded_hz = std::atof(f.Value("capture.vsync_hz", "0").c_str());
  // A rate that is absent or unreadable becomes 0 and gives no note. The tolerance is half a
  // hertz: 59.94 against 60 differs by 0.06 and passes, 72 against 60 differs by 12 and is noted.
  if (recorded_hz > 0 && std::fabs(recorded_hz - r.options.hz) > 0.5) {
    options.emplace_back(
        "hz", Format("%s %d Hz does not apply to a replay: the capture's vsync runs at %.2f Hz, "
                     "and so does the replayed session",
                     r.options.hz_given ? "--hz" : "the default", r.options.hz, recorded_hz));
  }
  // Sizes are compared as text, so this has to keep the form of capture.frame_size, such as
  // 1280x720; another spelling of the same size would count as a difference.
  const std::string size = Format("%ux%u", r.options.camera_width, r.options.camera_height);
  const std::string recorded_size = f.Value("capture.frame_size", "");
  if (!recorded_size.empty() && recorded_size != size) {
    options.emplace_back(
        "size", Format("%s %s does not apply to a replay: the capture's camera frames are %s, "
                       "and so are the replayed session's",
                       r.options.size_given ? "--size" : "the default size", size.c_str(),
                       recorded_size.c_str()));
  }
  return options;
}

}  // namespace

// These notes do not depend on --strict. With it, CaptureProblems reports an early ending and
// unanswered calls as problems as well.
std::vector<std::string> CaptureNotes(const SessionRecord& r) {
  std::vector<std::string> notes;
  if (!r.options.replay.empty()) {
    const ReplayFindings& f = r.replay;
    if (f.EndsEarly()) {
      notes.push_back("the capture is " + f.Value("capture.ending") + " at byte " +
                      f.Value("capture.ending_offset") + ": the session was replayed up to there");
    }
    if (!f.misses.empty()) {
      notes.push_back(
          Format("the session asked %llu times for what the capture does not hold "
                 "(the Replay section's misses)",
                 static_cast<unsigned long long>(f.MissedCalls())));
    }
    for (const auto& [option, note] : NotHonoured(r)) notes.push_back(note);
  }
  return notes;
}

// Gathers three independent groups: a replay report that was not read, which counts with or
// without --strict; the replay's shortfalls, which count under --strict alone; and a recording
// asked for with --record that did not take place.
std::vector<std::string> CaptureProblems(const SessionRecord& r) {
  std::vector<std::string> problems;
  if (!r.options.replay.empty() && !r.replay.read) {
    problems.push_back("the replay runtime's report is cut");
  }
  if (!r.options.replay.empty() && r.options.strict) {
    const ReplayFindings& f = r.replay;
    if (f.EndsEarly()) {
      problems.push_back("--strict: the capture is " + f.Value("capture.ending") + " at byte " +
                         f.Value("capture.ending_offset"));
    }
    for (const ReplayStream& s : f.streams) {
      // Skipped deliveries and those still due both failed to reach the session, so they are
      // added: 3 skipped and 2 due of 100 recorded give "5 of 100".
      if (s.skipped + s.due > 0) {
        problems.push_back(Format("--strict: %llu of %llu recorded %s deliveries not delivered",
                                  static_cast<unsigned long long>(s.skipped + s.due),
                                  static_cast<unsigned long long>(s.recorded), s.kind.c_str()));
      }
    }
    // A pose read outside the recorded stamps stays a note: reads at the
    // session's own "now" (the phone pose, the device queries) land a
    // little outside them by the replay's timing alone, and the rule
    // answers them with the nearest recorded pose.
    uint64_t missed = 0;
    // With 4 misses of pose_outside_range and 2 of another kind, missed is 2; with the first kind
    // alone it stays 0 and adds no problem.
    for (const ReplayMiss& m : f.misses) missed += m.what != "pose_outside_range" ? m.count : 0;
    if (missed > 0) {
      problems.push_back(
          Format("--strict: the session asked %llu times for calls the capture "
                 "does not answer (the Replay section's misses)",
                 static_cast<unsigned long long>(missed)));
    }
  }
  if (!r.record_file.empty()) {
    const std::string state = r.inspection.Value("recording.state", "off");
    // A state the inspector did not give reads as "off" and so becomes a problem. "on" is accepted
    // beside "closed" because a running recording gets its end record as the process ends.
    if (state != "on" && state != "closed") {
      problems.push_back("the session was not recorded (recording " + state + ": " +
                         r.inspection.Value("recording.error", "no reason given") + ")");
    }
  }
  return problems;
}

// The two sections have independent conditions, so neither, one or both are printed. Row opens a
// section and More continues it, so each Row has to come before the lines that belong under its
// label.
void PrintCaptureSections(const SessionRecord& r) {
  if (!r.options.replay.empty()) {
    const ReplayFindings& f = r.replay;
    Row("Replay",
        Format("capture %s of runtime \"%s\" by \"%s\" (API version %s), recorded by %s",
               f.Value("capture.file").c_str(), f.Value("capture.runtime_name").c_str(),
               f.Value("capture.runtime_author").c_str(), f.Value("capture.api_version").c_str(),
               f.Value("capture.recorder").c_str()));
    More(Format("%.3f s, %lld records; ",
                static_cast<double>(Number(f.Value("capture.duration_ns"))) * 1e-9,
                Number(f.Value("capture.records"))) +
         Ending(f));
    More(
        Format("records the recording dropped (calls, events, frames): %s; clock shift %s ns "
               "(the replay's boot clock less the recording's)",
               f.Value("capture.dropped", "?").c_str(), f.Value("clock.shift_ns", "?").c_str()));
    if (f.Value("timing.source") == "capture") {
      More(
          "slot timings: each replayed call took as long as its recorded call did, so the "
          "timing checks judge the recorded runtime's figures (KAVRO_REPLAY_TIMING=replay: "
          "the replay's own)");
    }
    // The heading is spaced by hand to the row format's widths, 14, 9, 10 and 8 with a blank
    // between, so both have to change together. Deliveries still due have no column;
    // CaptureProblems counts them under --strict.
    More("deliveries      recorded  delivered  skipped");
    for (const ReplayStream& s : f.streams) {
      More(Format("%-14s %9llu %10llu %8llu", s.kind.c_str(),
                  static_cast<unsigned long long>(s.recorded),
                  static_cast<unsigned long long>(s.delivered),
                  static_cast<unsigned long long>(s.skipped)));
    }
    if (f.misses.empty()) {
      More("the session asked for nothing the capture does not hold");
    } else {
      More("asked for what the capture does not hold (answered as the replay's rules say):");
      for (const ReplayMiss& m : f.misses) {
        More(Format("  %s %s %llu x, first %s", m.what.c_str(), m.slot.c_str(),
                    static_cast<unsigned long long>(m.count), m.first.c_str()));
      }
    }
  }
  if (Recording(r)) {
    const Inspection& in = r.inspection;
    const std::string state = in.Value("recording.state", "off");
    // When the inspector names no file, the one asked for with --record stands in.
    Row("Recording",
        Format("%s: %s", in.Value("recording.file", r.record_file).c_str(),
               state == "on" ? "on; its end record is written as the session's process ends"
                             : state.c_str()));
    if (in.values.count("recording.error") > 0) More("error: " + in.Value("recording.error"));
    More("written so far: " + RecordCounts(in.Value("recording.written")) +
         "; dropped by the full queue: " + RecordCounts(in.Value("recording.dropped")));
    More("settings: " + in.Value("recording.settings", "-"));
  }
}

// "replay" and "recording" are written for each session as 0 or 1, the keys that depend on them
// just when they are 1, so a script should test those two first. The file stays open for the
// caller.
void WriteCaptureSummary(const SessionRecord& r, std::FILE* f) {
  // An empty value is written as "-" so that a key never stands alone on its line. Values may hold
  // blanks, as the three counts of recording_written do, so a reader has to split at the first
  // one.
  auto put = [&](const std::string& key, const std::string& value) {
    std::fprintf(f, "%s %s\n", key.c_str(), value.empty() ? "-" : value.c_str());
  };
  const bool replay = !r.options.replay.empty();
  put("replay", replay ? "1" : "0");
  if (replay) {
    const ReplayFindings& rf = r.replay;
    put("replay_report_read", rf.read ? "1" : "0");
    // "file" becomes the key replay_capture_file with the value of capture.file, so the names
    // listed here have to match the report's own keys.
    for (const char* key : {"file", "runtime_name", "records", "duration_ns", "ending"}) {
      put(std::string("replay_capture_") + key, rf.Value(std::string("capture.") + key));
    }
    // -1 marks a capture without an ending offset and keeps it distinct from an ending at byte 0.
    put("replay_capture_ending_offset", rf.Value("capture.ending_offset", "-1"));
    put("replay_capture_dropped", rf.Value("capture.dropped"));
    put("replay_clock_shift_ns", rf.Value("clock.shift_ns"));
    put("replay_capture_vsync_hz", rf.Value("capture.vsync_hz"));
    put("replay_capture_frame_size", rf.Value("capture.frame_size"));
    put("replay_strict", r.options.strict ? "1" : "0");
    put("replay_timing_source", rf.Value("timing.source"));
    std::string not_honoured;
    // Joins the option names with commas, such as "hz,size"; with none the text stays empty and
    // put writes "-".
    for (const auto& [option, note] : NotHonoured(r))
      not_honoured += (not_honoured.empty() ? "" : ",") + option;
    put("replay_not_applied", not_honoured);
    for (const ReplayStream& s : rf.streams) {
      put("replay_" + s.kind + "_recorded", std::to_string(s.recorded));
      put("replay_" + s.kind + "_delivered", std::to_string(s.delivered));
      put("replay_" + s.kind + "_skipped", std::to_string(s.skipped));
    }
    put("replay_misses", std::to_string(rf.MissedCalls()));
    for (const ReplayMiss& m : rf.misses) {
      put("replay_miss." + m.what + "." + m.slot, std::to_string(m.count));
    }
  }
  const bool recording = Recording(r);
  put("recording", recording ? "1" : "0");
  if (recording) {
    const Inspection& in = r.inspection;
    put("recording_file", in.Value("recording.file", r.record_file));
    put("recording_state", in.Value("recording.state", "off"));
    put("recording_written", in.Value("recording.written"));
    put("recording_dropped", in.Value("recording.dropped"));
  }
}

}  // namespace kavro::simhost
