/*
 * Turns a finished session's record into a console report, a whole-report file, a key-value
 * summary file and an exit code. The print functions emit labelled rows through Row and More, and
 * PrintReport gathers them section by section, writes the whole text to disk and prints either
 * that text or a shortened one. SessionProblems is the single judgement behind the verdict, the
 * exit code and the summary's problem count, so a new kind of failure belongs there. Error lines
 * are not in the record but are read from LogSink at the time of each call, so they must still be
 * held there when these functions run.
 */
#include "tools/sim/host/report.h"

#include <android/log.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "tools/foundation/report_writing.h"
#include "tools/sim/host/boot_clock_offset.h"
#include "tools/sim/host/display_rate.h"
#include "tools/sim/host/exit_codes.h"
#include "tools/sim/host/log_sink.h"
#include "tools/sim/host/output_files.h"
#include "tools/sim/host/report_lines.h"
#include "tools/sim/host/report_sections.h"
#include "tools/sim/host/session_checks.h"
#include "tools/sim/host/vsync_comparison.h"

namespace kavro::simhost {
namespace {

// A positive soak_minutes is what makes a session a soak. It takes precedence over cycles in the
// Session row, sets frames_requested to 0 in the summary and lets the soak's verdict add problems.
bool IsSoak(const SessionRecord& r) { return r.options.soak_minutes > 0; }

// Takes KiB, not bytes: 2048 gives 2.0. The process heap is recorded in bytes, so its callers
// divide by 1024 * 1024 themselves.
double Mib(int64_t kib) { return static_cast<double>(kib) / 1024.0; }

// " (default)" after a value for which the runtime fills no slot: the
// library's own answer, not the device's.
class DefaultMarks {
 public:
  explicit DefaultMarks(const Inspection& inspection) : inspection_(inspection) {}
  // Besides returning the suffix, this remembers that a mark was given. The flag only ever goes
  // from false to true, so the unspecified order in which a Format call evaluates its arguments
  // does not matter.
  const char* operator()(const char* slot) {
    if (!inspection_.SlotEmpty(slot)) return "";
    shown_ = true;
    return " (default)";
  }
  bool shown() const { return shown_; }

 private:
  // Held by reference, so the inspection must outlive the marks; both users keep them as a local
  // beside the record they print.
  const Inspection& inspection_;
  bool shown_ = false;
};

// Both texts are built before the outcome is looked at, and each case uses only what applies to
// it. A period of 16666667 ns reads as 16.6667 ms (60.000 Hz).
void PrintVsync(const SessionRecord& r) {
  const VsyncComparison v = CompareVsync(r);
  const std::string estimate =
      Format("period estimate %.4f ms (%.3f Hz)", v.estimate_ns * 1e-6, 1e9 / v.estimate_ns);
  const std::string measured =
      Format("%.4f ms (%.3f Hz)", v.measured_ns * 1e-6, 1e9 / v.measured_ns);
  switch (v.outcome) {
    case VsyncComparison::Outcome::kNoEstimate:
      Row("Vsync",
          std::string("no vsync timing (the library reported none") +
              (r.inspection.SlotEmpty("getVsyncData") ? ": the runtime does not fill getVsyncData)"
                                                      : ")"));
      // Leaves the function, unlike the other cases, so the count of skipped vsyncs is not printed
      // when there is no estimate.
      return;
    case VsyncComparison::Outcome::kDefaultKept:
      Row("Vsync", estimate +
                       ": the library's default, which it keeps until it sees two stamps "
                       "at most 20 ms apart");
      More("it kept it: " + v.why);
      break;
    case VsyncComparison::Outcome::kCompared:
      // An error under 0.0005 in size would round to 0.000 in the three decimals shown, so it is
      // called exact instead: 0.0004 gives "exact to 0.001%", while -0.012 gives "-0.012% off".
      // The lone percent sign is harmless because that text is an argument, not a format.
      Row("Vsync", Format("%s against the runtime's own %s (from its stamps): %s", estimate.c_str(),
                          measured.c_str(),
                          std::fabs(v.error_percent) < 0.0005
                              ? "exact to 0.001%"
                              : Format("%+.3f%% off", v.error_percent).c_str()));
      break;
    case VsyncComparison::Outcome::kNotMeasured:
      Row("Vsync", estimate + "; not compared: no rate was measured from the runtime's stamps (" +
                       v.why + ")");
      break;
  }
  // Without the runtime's statistics the count means nothing, so the line is left out; the summary
  // writes -1 in the same case.
  if (r.runtime_stats_known) {
    More(Format("%lld vsyncs skipped by the display",
                static_cast<long long>(r.runtime.vsyncs_skipped)));
  }
}

// A failed check of the Java state already names the exception the VM
// described: no problem of its own then.
bool JavaStateCauseFound(const SessionRecord& r) {
  for (const InspectedCheck* check : r.inspection.Failed()) {
    if (check->name == "java.pending_exception" || check->name == "plugin.java_pending_exception")
      return true;
  }
  return false;
}

// Walks the log as LogSink holds it now, so a line logged between two calls changes the result,
// and with it what SessionProblems returns.
int64_t UnexpectedErrorLines() {
  int64_t n = 0;
  for (const LogLine& line : LogSink::ErrorLines()) {
    if (!IsUsbHandlerLine(line.tag, line.text)) ++n;
  }
  return n;
}

// The label is padded to 22 characters and the numbers have fixed widths, so that the rows for
// start, settling and end line up below each other. Resident memory comes in KiB and the process
// heap in bytes, hence the two conversions.
std::string MemoryAt(const char* when, const MemorySample& m) {
  return Format(
      "%-22s rss %9.2f MiB  library heap %10lld B in %5lld blocks  process heap %7.2f MiB", when,
      Mib(m.rss_kib), static_cast<long long>(m.library_heap_bytes),
      static_cast<long long>(m.library_heap_blocks),
      static_cast<double>(m.process_heap_bytes) / (1024.0 * 1024.0));
}

// Shows the figures beside the verdict already stored in the record; nothing is judged here. The
// limits printed are the shared constants, so the text follows when they change.
void PrintSoak(const SoakRecord& soak) {
  const SoakFigures& f = soak.figures;
  Row("Soak", Format("%d memory samples over %.0f s, growth measured from %.0f s", f.samples(),
                     f.last().time_s, f.at_settling().time_s));
  More(MemoryAt("at the start", f.first()));
  // at_settling() is read for the row above even when the soak never settled; only the separate
  // memory line depends on settled().
  if (f.settled())
    More(MemoryAt(Format("at %.0f s", f.at_settling().time_s).c_str(), f.at_settling()));
  More(MemoryAt("at the end", f.last()));
  const SoakVerdict& v = soak.verdict;
  // The plus flag prints the sign of a growth, so a shrinkage of 12 KiB reads as -12 and cannot be
  // taken for an increase.
  More(Format(
      "after settling: resident memory %+lld KiB at most (limit %lld), library heap "
      "%+lld bytes at most (limit %lld); %lld library allocations in all",
      static_cast<long long>(v.rss_growth_kib), static_cast<long long>(kSoakRssGrowthLimitKib),
      static_cast<long long>(v.heap_growth_bytes),
      static_cast<long long>(kSoakHeapGrowthLimitBytes),
      static_cast<long long>(soak.heap_end.allocations)));
  More(v.passed() ? std::string("verdict: passed") : "verdict: FAILED: " + Join(v.problems, "; "));
}

// Each cycle's end: the heaps and the streams' rates.
void PrintCycles(const SessionRecord& r) {
  const CyclesRecord& c = r.cycles;
  // The temporary string built for the reason lives until the whole call has finished, so the
  // pointer from c_str() is still valid while Format reads it.
  Row("Cycles",
      Format("%d lifecycles after the initialisation, %zu ended%s", r.options.cycles, c.ends.size(),
             c.heap_counted ? "" : ("; heaps not counted: " + c.heap_not_counted).c_str()));
  for (const CycleEnd& end : c.ends) {
    // Stays empty when the heaps were not counted, and the cycle's line then goes straight on to
    // the process heap, which does not depend on that counting.
    std::string heaps;
    if (c.heap_counted) {
      heaps = Format("library heap %lld B in %lld blocks, ",
                     static_cast<long long>(end.library_heap.live_bytes),
                     static_cast<long long>(end.library_heap.live_blocks));
      // Nested on purpose: the runtime's heap is shown only beside the library's, so
      // runtime_heap_counted has no effect here unless heap_counted is set too.
      if (c.runtime_heap_counted) {
        heaps += Format("runtime heap %lld B in %lld blocks, ",
                        static_cast<long long>(end.runtime_heap.live_bytes),
                        static_cast<long long>(end.runtime_heap.live_blocks));
      }
    }
    More(Format("cycle %d: %sprocess heap %.2f MiB; sensor %.1f/s, rotation %.1f/s, camera %.1f/s",
                end.cycle, heaps.c_str(),
                static_cast<double>(end.process_heap_bytes) / (1024.0 * 1024.0),
                end.streams[kSensorStream].Rate(), end.streams[kRotationStream].Rate(),
                end.streams[kCameraStream].Rate()));
  }
}

// Writes the soak's part of the summary in the same "key value" form as SummaryLines. Figures and
// verdict are copied from the record, not worked out again, so they agree with what PrintSoak
// shows.
void WriteSoakSummary(const SoakRecord& soak, std::FILE* f, double minutes) {
  const SoakFigures& s = soak.figures;
  auto num = [&](const char* key, long long value) { std::fprintf(f, "%s %lld\n", key, value); };
  std::fprintf(f, "soak_minutes %g\n", minutes);
  std::fprintf(f, "soak_seconds %.3f\n", s.last().time_s);
  std::fprintf(f, "soak_settle_seconds %.3f\n", s.at_settling().time_s);
  num("soak_samples", s.samples());
  // Pointers into the figures rather than copies, valid as long as the soak record is. The name
  // becomes the end of each key, so the second entry yields soak_rss_kib_settled and its siblings.
  const std::pair<const char*, const MemorySample*> points[] = {
      {"start", &s.first()}, {"settled", &s.at_settling()}, {"end", &s.last()}};
  for (const auto& [name, m] : points) {
    std::fprintf(f, "soak_rss_kib_%s %lld\n", name, static_cast<long long>(m->rss_kib));
    std::fprintf(f, "soak_library_heap_bytes_%s %lld\n", name,
                 static_cast<long long>(m->library_heap_bytes));
    std::fprintf(f, "soak_library_heap_blocks_%s %lld\n", name,
                 static_cast<long long>(m->library_heap_blocks));
    std::fprintf(f, "soak_process_heap_bytes_%s %lld\n", name,
                 static_cast<long long>(m->process_heap_bytes));
  }
  num("soak_rss_peak_after_settling_kib", s.rss_peak_after_settling_kib());
  num("soak_library_heap_peak_after_settling_bytes", s.heap_peak_after_settling_bytes());
  num("soak_rss_growth_kib", soak.verdict.rss_growth_kib);
  num("soak_library_heap_growth_bytes", soak.verdict.heap_growth_bytes);
  num("soak_library_allocations", soak.heap_end.allocations);
  num("soak_library_heap_untracked", soak.heap_end.untracked);
  // The flag is converted to a number, so it reads 1 or 0. It tells a reader whether the library
  // heap keys above were really counted.
  num("soak_heap_counted", soak.heap_counted);
  std::fprintf(f, "soak_verdict %s\n", soak.verdict.passed() ? "passed" : "failed");
}

}  // namespace

// rfind with position 0 can match only at the start of the text, which makes it a prefix test:
// "onUsbStatusUpdate-1" passes and "x onUsbStatusUpdate-1" does not. The tag and the second
// message must match in full.
bool IsUsbHandlerLine(const std::string& tag, const std::string& text) {
  return tag == "loader_api" &&
         (text.rfind("onUsbStatusUpdate-", 0) == 0 || text == "call notifyCSharpUsb");
}

// Builds the list afresh on each call, in the order in which the verdict joins it. An empty list
// means clean. The strings are for people, and callers use only their number or whether there are
// any.
std::vector<std::string> SessionProblems(const SessionRecord& r) {
  std::vector<std::string> problems;
  std::vector<std::string> failed;
  for (const InspectedCheck* check : r.inspection.Failed()) failed.push_back(check->name);
  // All failed checks make one problem that names them, so three failures add one entry. The
  // summary's checks_failed holds the number of checks.
  if (!failed.empty()) {
    problems.push_back(Format("%zu conformance check%s failed (%s)", failed.size(),
                              failed.size() == 1 ? "" : "s", Join(failed, ", ").c_str()));
  }
  std::vector<std::string> warned;
  for (const InspectedCheck* check : r.inspection.Warned()) warned.push_back(check->name);
  // Warnings count as problems only with --warnings-fail. Without it they still show in the
  // verdict, but the exit code stays clean.
  if (r.options.warnings_fail && !warned.empty()) {
    problems.push_back(Format("%zu conformance check%s warned (%s; --warnings-fail)", warned.size(),
                              warned.size() == 1 ? "" : "s", Join(warned, ", ").c_str()));
  }
  for (const std::string& unread : r.inspection.unread) problems.push_back(unread);
  for (const std::string& problem : CaptureProblems(r)) problems.push_back(problem);
  if (r.jni_warnings > 0) problems.push_back(Format("%d JNI warnings", r.jni_warnings));
  // An exception that a failed check has already named would otherwise be reported twice for one
  // cause.
  if (!r.java_exception_lines.empty() && !JavaStateCauseFound(r)) {
    const size_t n = r.java_exception_lines.size();
    problems.push_back(Format("%zu Java exception%s left pending reached the host (%s: %s)", n,
                              n == 1 ? "" : "s", kJvmOutputFile,
                              r.java_exception_lines.front().c_str()));
  }
  const int64_t unexpected = UnexpectedErrorLines();
  if (unexpected > 0) {
    problems.push_back(
        Format("%lld error lines besides the USB handler's", static_cast<long long>(unexpected)));
  }
  // No tolerance is applied: any difference above zero counts. It is left out when PoseCauseFound
  // reports that the cause is already known, so that one fault does not appear as two.
  if (r.pose_checked && r.pose_max_error > 0.0 && !PoseCauseFound(r)) {
    problems.push_back(
        Format("render pose differs from the scripted motion by %.3g", r.pose_max_error));
  }
  // Each segment with bad frames adds its own entry, unlike the checks, which are joined into one.
  for (const CameraSegment& c : r.camera) {
    if (c.bad_size > 0) {
      problems.push_back(Format("%lld %s frames of the wrong size",
                                static_cast<long long>(c.bad_size), CameraFormName(c.form)));
    }
  }
  if (IsSoak(r)) {
    for (const std::string& p : r.soak.verdict.problems) problems.push_back("soak: " + p);
  }
  return problems;
}

int SessionExitCode(const SessionRecord& r) {
  // A hang wins over everything else: a stalled session returns kExitHung whether or not it also
  // has problems, and the problems are not even collected.
  if (r.stalled) return kExitHung;
  return SessionProblems(r).empty() ? kExitClean : kExitProblems;
}

// The device's answers, each marked when it is the library's default.
void PrintDevice(const SessionRecord& r) {
  // One object serves all the rows of this function, so that a single explanation at the end
  // covers every mark given in them.
  DefaultMarks d(r.inspection);
  Row("Device", Format("%s%s (type %s%s), serial %s%s, firmware %s%s, product id 0x%x%s, USB %s%s",
                       r.glass_name.c_str(), d("getGlassName"), r.glass_type_id.c_str(),
                       d("getGlassTypeId"), r.glass_sn.c_str(), d("getGlassSn"),
                       r.glass_firmware.c_str(), d("getGlassFirmwareVersion"),
                       static_cast<unsigned>(r.glass_product_id), d("getGlassProductId"),
                       r.usb_connected ? "connected" : "not connected", d("isUsbConnect")));
  More(
      Format("brightness %d at start, %d at the end%s (%lld changes asked); SDK type %s; window %s",
             r.brightness_start, r.brightness_end, d("getGlassBrightness"),
             static_cast<long long>(r.brightness_sets), r.sdk_type.c_str(),
             r.window_present ? "present" : "none"));
  // A negative size stands for no file at all, while an existing empty file prints as 0 bytes.
  More((r.cal_file_bytes >= 0 ? Format("calibration file %d bytes (\"%s\")", r.cal_file_bytes,
                                       r.cal_file_head.c_str())
                              : std::string("no calibration file")) +
       Format(", eye calibration %d bytes%s; property read back \"%s\"", r.ez_calib_bytes,
              d("getConfigByName"), r.property_value.c_str()));
  More(Format("SLAM state %d before tracking, %d after%s; debug: %s%s", r.slam_state_before,
              r.slam_state_after, d("getSlamState"), r.debug_info.c_str(), d("getDebugInfo")));
  // Has to stay after the last use of d, since shown() knows only of marks already given.
  if (d.shown()) {
    More("(default): the library's own answer, shown because the runtime does not fill the slot");
  }
}

// The frames, the vsync and the render poses.
void PrintFramesAndPoses(const SessionRecord& r) {
  const FrameTotals& totals = r.frame_totals;
  // The last frame's time is used only when a frame was rendered; otherwise there is no last frame
  // to take it from and the span is 0.
  const double span = totals.rendered == 0 ? 0.0 : totals.last.time_s;
  Row("Frames",
      Format("%lld rendered in %.2f s; frame interval %.2f ms on average, %.2f ms at most",
             static_cast<long long>(totals.rendered), span, totals.MeanIntervalMs(),
             totals.interval_max_ms));
  PrintVsync(r);
  // Three outcomes: compared poses give the largest difference, uncompared ones give the last pose
  // as plain numbers, and a session without frames prints no pose row.
  if (r.pose_checked) {
    Row("Head pose",
        Format("%lld render poses compared with the scripted motion at their time stamps: %s",
               static_cast<long long>(r.pose_samples),
               r.pose_max_error == 0.0
                   ? "all equal"
                   : Format("largest difference %.3g", r.pose_max_error).c_str()));
    if (r.derived_pose_checked) {
      More(Format("derived pose (orientation only): %s",
                  r.derived_pose_max_error == 0.0
                      ? "all equal"
                      : Format("largest difference %.3g", r.derived_pose_max_error).c_str()));
    }
  } else if (totals.rendered > 0) {
    const FrameSample& last = totals.last;
    Row("Head pose",
        Format("last render pose (%.4f, %.4f, %.4f) (%.4f, %.4f, %.4f, %.4f); not compared: "
               "another runtime's motion is unknown",
               last.position.x, last.position.y, last.position.z, last.orientation.x,
               last.orientation.y, last.orientation.z, last.orientation.w));
  }
  if (r.recentred)
    More(Format("after recentring the head yaw reads %.3f degrees", r.recentred_yaw_deg));
}

// The camera's parameters and its frames per delivery form.
void PrintCamera(const SessionRecord& r) {
  DefaultMarks d(r.inspection);
  // The parameters go with the frames: without a camera segment the whole section shrinks to one
  // row.
  if (r.camera.empty()) {
    Row("Camera", "no frames asked for");
  } else {
    Row("Camera",
        Format("preview %dx%d%s, image %dx%d%s; focal length %.1f%s, principal point (%.1f, "
               "%.1f)%s, distortion k1 %.3f%s, camera pitch %.1f degrees%s",
               r.preview_width, r.preview_height, d("getPreviewDimen"), r.image_width,
               r.image_height, d("getImageDimensions"), r.focal_length[0], d("getFocalLength"),
               r.principal_point[0], r.principal_point[1], d("getPrincipalPoint"), r.distortion[0],
               d("getDistortion"), r.camera_ypr[1], d("getCameraYPR")));
    // The words of this header end where the fields of the row format below end, at columns 18, 29
    // and 38, so the widths 8, 9, 10 and 8 must change together with it.
    More("form      produced  delivered  dropped  picture");
    for (const CameraSegment& c : r.camera) {
      // A negative count means that the number produced is not known, and then no loss can be
      // worked out either, so both columns show n/a. With 300 produced and 297 delivered the
      // dropped column shows 3.
      const std::string produced = c.produced >= 0 ? std::to_string(c.produced) : "n/a";
      const std::string dropped =
          c.produced >= 0 ? std::to_string(c.produced - c.delivered) : "n/a";
      More(Format("%-8s %9s %10lld %8s  %s", CameraFormName(c.form), produced.c_str(),
                  static_cast<long long>(c.delivered), dropped.c_str(),
                  c.png.empty() ? "-" : c.png.c_str()));
    }
  }
}

// The events the managed callbacks received.
void PrintEvents(const SessionRecord& r) {
  const EventCounts& e = r.events;
  Row("Events",
      Format("USB %lld (%lld connected), brightness %lld (last %d), sensor %lld, rotation %lld, "
             "camera %lld",
             static_cast<long long>(e.usb), static_cast<long long>(e.usb_connected),
             static_cast<long long>(e.brightness), e.last_brightness,
             static_cast<long long>(e.sensor), static_cast<long long>(e.rotation),
             static_cast<long long>(e.camera[0] + e.camera[1] + e.camera[2])));
  // These counters are shown only for the sample plug-in; another plug-in that was loaded gets no
  // such line here, although the summary writes the plug-in keys in every case.
  if (r.plugin_loaded && r.sample_plugin) {
    More(
        Format("XR plug-in: %lld frames, frustum %s, %d key events (last %d/%d), yy_ost %d bytes, "
               "zq_ost %d bytes",
               static_cast<long long>(r.plugin.frames_rendered),
               r.frustum_answered ? "answered" : "not answered", r.plugin.key_events,
               r.plugin.last_key_code, r.plugin.last_key_action, r.plugin.yy_ost_bytes,
               r.plugin.zq_ost_bytes));
  }
}

// The log lines per tag and priority, and every error line.
void PrintLogs() {
  // The counts are keyed by tag and priority together, so one tag can occur several times. The set
  // reduces them to one row per tag, in alphabetical order.
  const auto counts = LogSink::Counts();
  std::set<std::string> tags;
  for (const auto& [key, n] : counts) tags.insert(key.first);
  Row("Log lines", "tag              debug    info    warn   error");
  for (const std::string& tag : tags) {
    // A tag that never logged at some priority has no entry, which find turns into 0. Priorities
    // other than the four columns are not shown, though a tag that has only those still gets a row
    // of zeros.
    auto get = [&](int priority) {
      auto it = counts.find({tag, priority});
      return it == counts.end() ? 0LL : static_cast<long long>(it->second);
    };
    More(Format("%-15s %6lld  %6lld  %6lld  %6lld", tag.c_str(), get(ANDROID_LOG_DEBUG),
                get(ANDROID_LOG_INFO), get(ANDROID_LOG_WARN), get(ANDROID_LOG_ERROR)));
  }
  const std::vector<LogLine> errors = LogSink::ErrorLines();
  if (errors.empty()) {
    Row("Errors", "no line at error priority");
  } else {
    Row("Errors",
        Format("%zu lines at error priority (the USB handler's are expected):", errors.size()));
    // Equal lines are folded into one with a count and sorted by tag and text, so their order in
    // time is lost. The row above counts them unfolded: five lines may appear as "4 x" and "1 x".
    std::map<std::string, int> distinct;
    for (const LogLine& line : errors) ++distinct[line.tag + ": " + line.text];
    for (const auto& [text, n] : distinct) More(Format("%4d x %s", n, text.c_str()));
  }
}

// The Java side, the soak's memory and what the library lacks.
void PrintJavaAndMore(const SessionRecord& r) {
  Row("JNI", r.jni_warnings == 0 ? std::string("no warnings under -Xcheck:jni")
                                 : Format("%d WARNINGS under -Xcheck:jni:", r.jni_warnings));
  if (r.jni_warnings > 0) {
    // The warnings are kept as one text, which is split here so that each of its lines becomes a
    // report line of its own.
    std::istringstream lines(r.jni_warning_text);
    std::string line;
    while (std::getline(lines, line)) More(line);
  }
  if (!r.java_calls.empty()) Row("Java calls", r.java_calls);
  if (IsSoak(r)) PrintSoak(r.soak);
  // A single lifecycle has nothing to compare with, so the section starts at two cycles;
  // WriteCyclesSummary draws the same line.
  if (r.options.cycles > 1) PrintCycles(r);
  if (!r.missing_exports.empty()) {
    Row("Missing",
        Format("the library lacks %zu functions the session uses:", r.missing_exports.size()));
    More(Join(r.missing_exports, ", "));
  }
}

// The figures: every section of the report after the verdict and the
// notes.
void PrintFigures(const SessionRecord& r) {
  // The soak is tested first, so a session with both a soak and several cycles is described by its
  // minutes.
  Row("Session",
      (IsSoak(r)              ? Format("a soak of %g minutes", r.options.soak_minutes)
       : r.options.cycles > 1 ? Format("%d cycles of %d frames", r.options.cycles, r.options.frames)
                              : Format("%d frames", r.options.frames)) +
          Format(" %s, camera %s %ux%u%s", DisplayRateText(r).c_str(),
                 CameraModeName(r.options.camera), r.options.camera_width, r.options.camera_height,
                 r.options.terrabox ? ", as on the Terrabox host device" : ""));
  Row("Clocks", ClocksText(r.boot_ahead_ns, r.boot_clock_refusal));
  Row("Library", r.library_path);
  PrintCaptureSections(r);
  PrintRuntimeSection(r);
  PrintPluginSection(r);
  PrintDevice(r);
  PrintFramesAndPoses(r);
  PrintCamera(r);
  PrintEvents(r);
  PrintLogs();
  PrintJavaAndMore(r);
  PrintConformanceSection(r);
  // Only the first file carries the label; the others follow as continuation lines, and an empty
  // list prints "none".
  Row("Files", r.files.empty() ? "none" : r.files.front());
  for (size_t i = 1; i < r.files.size(); ++i) More(r.files[i]);
}

// The verdict, each failed check with its first offending values, then each
// warned check with its own.
void PrintVerdict(const SessionRecord& r) {
  // Calls SessionProblems itself, so the text here and the exit code rest on the same rules.
  const std::vector<std::string> problems = SessionProblems(r);
  const std::vector<const InspectedCheck*> warned = r.inspection.Warned();
  std::string clean =
      r.missing_exports.empty() ? "clean" : "clean, with the functions below missing";
  // The number of warned checks is appended to the clean text only. When there are problems that
  // text is not used, but the warned checks are still listed below.
  if (!warned.empty())
    clean += Format("; %zu check%s warned", warned.size(), warned.size() == 1 ? "" : "s");
  Row("Result", problems.empty() ? clean : "PROBLEMS: " + Join(problems, "; "));
  // These reports also count as problems, so they stand in the Result row and again here on lines
  // of their own.
  for (const std::string& unread : r.inspection.unread) More("NOT JUDGED: " + unread);
  for (const InspectedCheck* check : r.inspection.Failed())
    More("FAILED " + check->name + ": " + check->text);
  for (const InspectedCheck* check : warned) More("WARNED " + check->name + ": " + check->text);
}

// The part the simulator stood in for beside the one the user gave: the
// sample plug-in beside a --runtime (or a replay), the simulated runtime
// beside a --plugin; null when the user gave both or neither.
const char* StandInOf(const SessionRecord& r) {
  const bool runtime_given = !r.options.runtime.empty() || !r.options.replay.empty();
  const bool plugin_given = !r.options.plugin.empty();
  // Equal flags mean that both parts were given or neither was, so nothing stands in for one side.
  // With only --plugin the flags are false and true, and the answer is "runtime".
  if (runtime_given == plugin_given) return nullptr;
  return runtime_given ? "XR plug-in" : "runtime";
}

// A check of the stand-in's, whose notes are about the simulator's own code.
bool OfStandIn(const SessionRecord& r, const InspectedCheck& check) {
  const char* stand_in = StandInOf(r);
  if (stand_in == nullptr || check.of_session) return false;
  return check.of_plugin == (std::strcmp(stand_in, "XR plug-in") == 0);
}

// What is worth knowing that is no failure: the notes of the checks of what
// the user gave, then the session's, then (stand_in) those of the checks of
// the simulator's own runtime or plug-in beside it.
void PrintNotices(const SessionRecord& r, bool stand_in, bool first = true) {
  // Only the first notice gets the label. The flag is the function's own parameter, so a caller
  // that prints in two passes has to say whether the label was already used.
  auto notice = [&](const std::string& text) {
    Row(first ? "Notes" : "", text);
    first = false;
  };
  for (const InspectedCheck& check : r.inspection.checks) {
    if (check.note.empty() || OfStandIn(r, check) != stand_in) continue;
    notice(std::string(stand_in ? "note of the simulator's own " : "note ") +
           (stand_in ? std::string(StandInOf(r)) + ", " : "") + check.name + ": " + check.note);
  }
  // The session's own notes belong to the first pass only; otherwise the two passes would print
  // them twice.
  if (!stand_in) {
    for (const std::string& note : r.notes) notice(note);
  }
}

// At most width characters of a line, for the brief report.
std::string Cut(const std::string& line, size_t width) {
  // The cut line is exactly width long, dots included: at width 240 a line of 241 keeps 237 and
  // gains three. The width must be at least 3, because the subtraction is unsigned.
  return line.size() <= width ? line : line.substr(0, width - 3) + "...";
}

// The brief report: the verdict and the failed checks, the notes, the
// session's main figures, and where the whole report is, in at most
// kBriefReportLines lines.
std::vector<std::string> BriefReport(const std::vector<std::string>& verdict,
                                     const std::vector<std::string>& notices,
                                     const std::vector<std::string>& figures,
                                     const std::string& whole_path) {
  constexpr size_t kWidth = 240;
  // The order here is the order in the brief report, whatever the order in the figures. At most
  // seven lines come of it, and with the blank line and the footer kBriefReportLines must be at
  // least 9, or the unsigned subtraction for room wraps.
  const char* const kMainFigures[] = {"Session", "Clocks", "Runtime",    "XR plug-in",
                                      "Frames",  "Vsync",  "Conformance"};
  std::vector<std::string> main_figures;
  for (const char* label : kMainFigures) {
    for (const std::string& line : figures) {
      // The space required after the label keeps a longer label with the same beginning from
      // matching. The size test demands text past the 12-character label column, and also keeps
      // the index in range, as the longest label has 11 characters.
      if (line.rfind(label, 0) == 0 && line.size() > 12 && line[std::strlen(label)] == ' ') {
        main_figures.push_back(Cut(line, kWidth));
        // Takes one line per label, so continuation lines stay in the whole report only.
        break;
      }
    }
  }
  const std::string footer =
      Format("%-12s%s (--report full prints it here)", "Report", whole_path.c_str());
  // The blank line, the figures and the footer first; the verdict's lines,
  // then the notes, share the rest.
  size_t room = kBriefReportLines - 2 - main_figures.size();
  std::vector<std::string> out{""};
  // Adds as many lines as fit while leaving keep_for_later free. With room 10 and 3 kept, 7 fit:
  // nine verdict lines give six and "... 3 more", leaving room 3. Five notes then give two and
  // "... 3 more", and the room is used up.
  auto take = [&](const std::vector<std::string>& lines, size_t keep_for_later) {
    const size_t fits = room > keep_for_later ? room - keep_for_later : 0;
    // When not everything fits, one place is given up for the line that counts the rest.
    size_t shown = lines.size() <= fits ? lines.size() : (fits > 0 ? fits - 1 : 0);
    for (size_t i = 0; i < shown; ++i) out.push_back(Cut(lines[i], kWidth));
    if (shown < lines.size() && fits > 0) {
      out.push_back(Format("%-12s... %zu more in the whole report", "", lines.size() - shown));
      // The counting line takes up a place as well, so it has to be included before room is
      // reduced.
      ++shown;
    }
    room -= std::min(room, shown);
  };
  // The verdict goes first but leaves up to three places, so that a long list of failures cannot
  // push out the notes altogether.
  take(verdict, std::min<size_t>(notices.size(), 3));
  take(notices, 0);
  out.insert(out.end(), main_figures.begin(), main_figures.end());
  out.push_back(footer);
  return out;
}

// Row and More are handed no target; their lines are gathered by the ReportLines alive at the
// time. Each section therefore has a block of its own, which ends one collector before the next
// begins and keeps the four lists apart.
void PrintReport(const SessionRecord& r, const std::string& out_dir) {
  std::vector<std::string> verdict, notices, stand_in_notices, figures;
  {
    ReportLines lines;
    PrintVerdict(r);
    verdict = lines.lines();
  }
  {
    ReportLines lines;
    PrintNotices(r, false);
    notices = lines.lines();
  }
  {
    ReportLines lines;
    // The label is passed on only if the first pass printed nothing, so the joined report has
    // "Notes" once.
    PrintNotices(r, true, notices.empty());
    stand_in_notices = lines.lines();
  }
  {
    ReportLines lines;
    PrintFigures(r);
    figures = lines.lines();
  }
  std::vector<std::string> whole = verdict;
  whole.insert(whole.end(), notices.begin(), notices.end());
  whole.insert(whole.end(), stand_in_notices.begin(), stand_in_notices.end());
  whole.insert(whole.end(), figures.begin(), figures.end());
  const std::string whole_path = out_dir + "/" + kReportFile;
  std::string error;
  const bool written = WriteTextFile(whole_path, &error, [&](std::FILE* f) {
    for (const std::string& line : whole) std::fprintf(f, "%s\n", line.c_str());
  });
  // The brief report points to the file for the rest, so when the file could not be written the
  // whole text goes to the console instead, followed by the error in the Report row.
  if (r.options.full_report || !written) {
    std::printf("\n");
    for (const std::string& line : whole) std::printf("%s\n", line.c_str());
    if (!written) std::printf("%-12s%s\n", "Report", error.c_str());
  } else {
    // The notes about the simulator's own runtime or plug-in, which the
    // user did not write, in one line.
    std::vector<std::string> brief_notices = notices;
    if (!stand_in_notices.empty()) {
      brief_notices.push_back(Format("%-12s%zu note%s about the simulator's own %s: in %s",
                                     notices.empty() ? "Notes" : "", stand_in_notices.size(),
                                     stand_in_notices.size() == 1 ? "" : "s", StandInOf(r),
                                     kReportFile));
    }
    for (const std::string& line : BriefReport(verdict, brief_notices, figures, whole_path))
      std::printf("%s\n", line.c_str());
  }
  // Output to a pipe or file is usually buffered, so it is pushed out now rather than left to the
  // end of the process.
  std::fflush(stdout);
}

namespace {

// summary.txt's lines: "key value".
struct SummaryLines {
  // Borrowed from the WriteTextFile callback and valid only during it; nothing here closes it.
  std::FILE* f;
  // The value is written as it is. A line break inside it would start a new line and break the
  // one-key-per-line form.
  void put(const char* key, const std::string& value) const {
    std::fprintf(f, "%s %s\n", key, value.c_str());
  }
  // Flags are passed here too and come out as 1 or 0.
  void num(const char* key, long long value) const { std::fprintf(f, "%s %lld\n", key, value); }
  // Nine significant digits are enough for a period of 16666666.7 ns to keep its tenth.
  void real(const char* key, double value) const { std::fprintf(f, "%s %.9g\n", key, value); }
};

// The frames, the plug-in, the vsync and the render poses.
void SummaryFrames(const SessionRecord& r, const SummaryLines& s) {
  // A soak is set in minutes, not frames, so 0 is written in place of a frame option that does not
  // describe it.
  s.num("frames_requested", IsSoak(r) ? 0 : r.options.frames);
  s.num("frames_rendered", static_cast<long long>(r.frame_totals.rendered));
  s.num("configured_hz", r.options.hz);
  // The rate the display ran at: the configured one for the simulated
  // runtime, another's as measured (0: not measured).
  const DisplayRate display = DisplayRateOf(r);
  s.put("display_hz", Format("%.3f", display.hz));
  // Whole seconds the boot clock ran ahead of the monotonic one (0: they
  // could not be told apart).
  s.num("boot_clock_ahead_s", r.boot_ahead_ns >= kClocksApartNs
                                  ? std::llround(static_cast<double>(r.boot_ahead_ns) * 1e-9)
                                  : 0);
  s.put("camera_mode", CameraModeName(r.options.camera));
  s.num("simulated_runtime", r.simulated_runtime);
  s.num("plugin_loaded", r.plugin_loaded);
  s.num("sample_plugin", r.sample_plugin);
  s.num("plugin_frame_hook", r.plugin_frame_hook);
  s.num("plugin_load_calls", r.plugin.load_calls);
  s.num("plugin_unload_calls", r.plugin.unload_calls);
  s.num("plugin_map_entries", r.plugin.map_entries);
  s.num("plugin_missing_ids", r.plugin.missing_ids);
  s.num("plugin_frames", r.plugin.frames_rendered);
  s.num("plugin_key_events", r.plugin.key_events);
  s.num("plugin_yy_ost_bytes", r.plugin.yy_ost_bytes);
  s.num("plugin_zq_ost_bytes", r.plugin.zq_ost_bytes);
  s.num("frustum_answered", r.frustum_answered);
  const VsyncComparison vsync = CompareVsync(r);
  s.real("vsync_period_ns", vsync.estimate_ns);
  // Guards the division: 0 stands for a rate that was not measured.
  s.real("vsync_measured_hz", vsync.measured_ns > 0 ? 1e9 / vsync.measured_ns : 0.0);
  s.real("vsync_error_percent", vsync.error_percent);
  s.num("vsync_estimate_default", vsync.outcome == VsyncComparison::Outcome::kDefaultKept);
  // -1 sets an unknown count apart from a true count of 0.
  s.num("vsyncs_skipped", r.runtime_stats_known ? r.runtime.vsyncs_skipped : -1);
  s.num("pose_checked", r.pose_checked);
  s.num("pose_samples", r.pose_samples);
  s.real("pose_max_error", r.pose_max_error);
  s.num("derived_pose_checked", r.derived_pose_checked);
  s.real("derived_pose_max_error", r.derived_pose_max_error);
  // Without a rendered frame both keys are absent rather than zero, so a reader must allow for
  // their not being there.
  if (r.frame_totals.rendered > 0) {
    const FrameSample& last = r.frame_totals.last;
    s.put("last_pose", Format("%.7g %.7g %.7g %.7g %.7g %.7g %.7g", last.position.x,
                              last.position.y, last.position.z, last.orientation.x,
                              last.orientation.y, last.orientation.z, last.orientation.w));
    s.num("last_pose_matches_display_time", last.pose_timestamp_ns == last.display_time_ns);
  }
  for (const CameraSegment& c : r.camera) {
    const std::string form = CameraFormName(c.form);
    // The form's name is part of the key. An unknown number is written as the raw negative value,
    // where the report shows n/a.
    s.num(("camera_" + form + "_produced").c_str(), c.produced);
    s.num(("camera_" + form + "_delivered").c_str(), c.delivered);
    s.num(("camera_" + form + "_bad_size").c_str(), c.bad_size);
  }
}

// The camera, the events, the device's answers, the log.
void SummaryDevice(const SessionRecord& r, const SummaryLines& s) {
  const EventCounts& e = r.events;
  s.num("events_usb", e.usb);
  s.num("events_usb_connected", e.usb_connected);
  s.num("events_brightness", e.brightness);
  s.num("events_sensor", e.sensor);
  s.num("events_rotation", e.rotation);
  s.num("events_camera", e.camera[0] + e.camera[1] + e.camera[2]);
  s.num("brightness_sets", r.brightness_sets);
  s.num("brightness_start", r.brightness_start);
  s.num("brightness_end", r.brightness_end);
  s.put("glass_name", r.glass_name);
  s.num("calibration_file_bytes", r.cal_file_bytes);
  s.put("sdk_type", r.sdk_type);
  s.num("usb_connected", r.usb_connected);
  // Counts every error line, the USB handler's included; the next key leaves those out, and only
  // that one can make a problem.
  s.num("error_lines", static_cast<long long>(LogSink::ErrorLines().size()));
  s.num("unexpected_error_lines", UnexpectedErrorLines());
  s.num("jni_warnings", r.jni_warnings);
  // Gives all the exceptions, also when SessionProblems leaves them out because a failed check
  // already names them.
  s.num("java_exceptions", static_cast<long long>(r.java_exception_lines.size()));
  // The frames of the preview's second start (camera.second_start), which
  // no camera segment counts.
  s.num("second_start_frames", r.exercise.preview_restart.frames);
  // Joined without spaces so that the value stays a single word, with "none" for an empty list so
  // that the key never lacks a value.
  s.put("missing_exports", r.missing_exports.empty() ? "none" : Join(r.missing_exports, ","));
  // Counts the session's notes only; notes attached to checks are not part of it.
  s.num("notes", static_cast<long long>(r.notes.size()));
}

// The inspectors' findings: one check.NAME key per check, with its status.
void SummaryChecks(const SessionRecord& r, const SummaryLines& s) {
  const Inspection& in = r.inspection;
  s.put("preload_list", r.preload_names.empty() ? "-" : Join(r.preload_names, ","));
  s.num("runtime_report_read", in.runtime_read);
  s.num("plugin_report_read", in.plugin_read);
  s.put("runtime_name", in.Value("runtime.name", "-"));
  s.put("runtime_api_version", in.Value("runtime.api_version", "-"));
  s.put("runtime_slots_filled", in.Value("runtime.slots_filled", "-"));
  long long map_entries_called = 0;
  // Adds 1 for each entry that was called, not its number of calls: entries with 3, 0 and 7 calls
  // give 2.
  for (const InspectedCalls& entry : in.map_entries) map_entries_called += entry.calls > 0;
  s.num("plugin_map_entries_called", map_entries_called);
  // Each slot and handler the runtime called: calls, median, 99th
  // percentile and maximum in nanoseconds, and the threads (1 one, 2
  // several); then its histogram, the buckets with calls.
  for (const auto* timings : {&in.slots, &in.handlers}) {
    // The loop runs over pointers to the two lists, and the address tells which one this is and so
    // which prefix its keys get.
    const char* kind = timings == &in.slots ? "slot" : "handler";
    for (const InspectedTiming& t : *timings) {
      // Without calls there are no times to give, so such a slot or handler has no line at all.
      if (t.calls == 0) continue;
      std::fprintf(s.f, "%s.%s %llu %lld %lld %lld %d\n", kind, t.name.c_str(),
                   static_cast<unsigned long long>(t.calls), static_cast<long long>(t.median_ns),
                   static_cast<long long>(t.p99_ns), static_cast<long long>(t.max_ns), t.threads);
      if (!t.histogram.empty()) {
        std::fprintf(s.f, "%s_histogram.%s %s\n", kind, t.name.c_str(),
                     tools::HistogramFields(t.histogram).c_str());
      }
    }
  }
  for (const InspectedCheck& check : in.checks)
    s.put(("check." + check.name).c_str(), check.status);
  // A second pass, so that all statuses come before the cycle keys. A check whose cycle is 0 gets
  // no such key.
  for (const InspectedCheck& check : in.checks) {
    if (check.cycle > 0) s.num(("check_cycle." + check.name).c_str(), check.cycle);
  }
  s.num("checks_passed", in.Count("passed"));
  s.num("checks_warned", in.Count("warned"));
  s.num("checks_failed", in.Count("failed"));
  s.num("checks_not_applicable", in.Count("not_applicable"));
}

// The cycles key is written for every session, the others only from two cycles on, so a reader can
// tell from the first whether to expect them.
void WriteCyclesSummary(const SessionRecord& r, const SummaryLines& s) {
  s.num("cycles", r.options.cycles);
  if (r.options.cycles < 2) return;
  s.num("cycles_ended", static_cast<long long>(r.cycles.ends.size()));
  s.num("cycles_heap_counted", r.cycles.heap_counted);
  s.num("cycles_runtime_heap_counted", r.cycles.runtime_heap_counted);
  for (const CycleEnd& end : r.cycles.ends) {
    const std::string at = "cycle." + std::to_string(end.cycle) + ".";
    // Written even when the heaps were not counted, so the two flags above decide whether the
    // library and runtime values mean anything.
    s.num((at + "library_heap_bytes").c_str(), end.library_heap.live_bytes);
    s.num((at + "runtime_heap_bytes").c_str(), end.runtime_heap.live_bytes);
    s.num((at + "process_heap_bytes").c_str(), end.process_heap_bytes);
    for (int kind = 0; kind < kCycleStreams; ++kind) {
      // The name table and the streams share one index, so their orders must agree. In cycle 2
      // each key begins with "cycle.2." followed by the handler's name.
      s.num((at + kCycleStreamHandlers[kind]).c_str(),
            static_cast<long long>(end.streams[kind].events));
    }
  }
}

// The recording and replay, the crash and hang keys, the soak, the problems.
void SummaryEnd(const SessionRecord& r, const SummaryLines& s) {
  WriteCaptureSummary(r, s.f);
  // A constant, because a process that gets as far as this line has not crashed.
  s.num("crashed", 0);
  s.num("hung", r.stalled);
  // The details of the hang are written only when there was one; the hung key itself is always
  // there to be tested first.
  if (r.stalled) {
    s.put("hung_call", r.stall.call);
    s.put("hung_call_kind", r.stall.kind);
    s.put("hung_thread", r.stall.thread);
    s.real("hung_for_s", r.stall.seconds);
  }
  if (IsSoak(r)) WriteSoakSummary(r.soak, s.f, r.options.soak_minutes);
  WriteCyclesSummary(r, s);
  // Asks SessionProblems again, so 0 here goes with a clean exit code unless the session stalled.
  s.num("problems", static_cast<long long>(SessionProblems(r).size()));
}

}  // namespace

// Returns WriteTextFile's result, with a failure described through error. The callback runs the
// four parts in a fixed order on one stream, and that order is the order of the keys in the file.
bool WriteSummary(const SessionRecord& r, const std::string& path, std::string* error) {
  return WriteTextFile(path, error, [&](std::FILE* f) {
    const SummaryLines s{f};
    SummaryFrames(r, s);
    SummaryDevice(r, s);
    SummaryChecks(r, s);
    SummaryEnd(r, s);
  });
}

}  // namespace kavro::simhost
