// The host's verdicts on a session from its record, without running one:
// each problem makes the exit 3 from its first occurrence; the options'
// limits, each at it and one step to each side; the plug-in's display times
// at every bound the check compares against.
#include <android/log.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tools/sim/host/exit_codes.h"
#include "tools/sim/host/log_sink.h"
#include "tools/sim/host/options.h"
#include "tools/sim/host/report.h"
#include "tools/sim/host/session_checks.h"
#include "tools/sim/host/session_record.h"
#include "tools/sim/host/vsync_comparison.h"

namespace {

using kavro::simhost::InspectedCheck;
using kavro::simhost::SessionRecord;

InspectedCheck Check(const std::string& name, const std::string& status) {
  InspectedCheck check;
  check.name = name;
  check.status = status;
  return check;
}

// Every kind of problem, each once: one problem, and the exit 3. Beside
// each, the nearest record that is no problem yet.
TEST(SessionProblems, EachKindFromItsFirstOccurrence) {
  using kavro::simhost::kExitClean;
  using kavro::simhost::kExitProblems;
  const struct {
    const char* what;
    std::function<void(SessionRecord*)> make;
    size_t problems;
  } cases[] = {
      {"a clean session", [](SessionRecord*) {}, 0},
      {"one failed check",
       [](SessionRecord* r) { r->inspection.checks.push_back(Check("vsync.order", "failed")); }, 1},
      {"one warned check",
       [](SessionRecord* r) {
         r->inspection.checks.push_back(Check("timing.getHeadPose", "warned"));
       },
       0},
      {"one warned check with --warnings-fail",
       [](SessionRecord* r) {
         r->options.warnings_fail = true;
         r->inspection.checks.push_back(Check("timing.getHeadPose", "warned"));
       },
       1},
      {"an inspector's report unread",
       [](SessionRecord* r) { r->inspection.unread.push_back("the plug-in's report is cut"); }, 1},
      {"a replay whose report is cut", [](SessionRecord* r) { r->options.replay = "s.kxcap"; }, 1},
      {"a replay read whole",
       [](SessionRecord* r) {
         r->options.replay = "s.kxcap";
         r->replay.read = true;
         r->replay.streams.push_back({"sensor", 10, 9, 1, 0});
         r->replay.misses.push_back({"slot_not_recorded", "getGlassSn", 1, "a call"});
       },
       0},
      {"--strict: a cut capture",
       [](SessionRecord* r) {
         r->options.replay = "s.kxcap";
         r->options.strict = true;
         r->replay.read = true;
         r->replay.values["capture.ending"] = "cut";
       },
       1},
      {"--strict: one delivery skipped",
       [](SessionRecord* r) {
         r->options.replay = "s.kxcap";
         r->options.strict = true;
         r->replay.read = true;
         r->replay.streams.push_back({"sensor", 10, 9, 1, 0});
       },
       1},
      {"--strict: one delivery still due",
       [](SessionRecord* r) {
         r->options.replay = "s.kxcap";
         r->options.strict = true;
         r->replay.read = true;
         r->replay.streams.push_back({"camera_frames", 10, 9, 0, 1});
       },
       1},
      {"--strict: one call the capture does not answer",
       [](SessionRecord* r) {
         r->options.replay = "s.kxcap";
         r->options.strict = true;
         r->replay.read = true;
         r->replay.misses.push_back({"slot_not_recorded", "getGlassSn", 1, "a call"});
       },
       1},
      {"--strict: poses read outside the recorded stamps",
       [](SessionRecord* r) {
         r->options.replay = "s.kxcap";
         r->options.strict = true;
         r->replay.read = true;
         r->replay.misses.push_back({"pose_outside_range", "getHeadPose", 5, "a call"});
       },
       0},
      {"--record that did not record",
       [](SessionRecord* r) {
         r->record_file = "s.kxcap";
         r->inspection.values["recording.state"] = "failed";
       },
       1},
      {"--record that recorded",
       [](SessionRecord* r) {
         r->record_file = "s.kxcap";
         r->inspection.values["recording.state"] = "closed";
       },
       0},
      {"one JNI warning", [](SessionRecord* r) { r->jni_warnings = 1; }, 1},
      {"the smallest pose difference",
       [](SessionRecord* r) {
         r->pose_checked = true;
         r->pose_max_error = std::numeric_limits<double>::denorm_min();
       },
       1},
      {"a pose difference whose cause a check names",
       [](SessionRecord* r) {
         r->pose_checked = true;
         r->pose_max_error = 0.5;
         r->inspection.checks.push_back(Check("plugin.head_tracker", "failed"));
       },
       1},
      {"one camera frame of the wrong size",
       [](SessionRecord* r) {
         r->camera.push_back({});
         r->camera.back().bad_size = 1;
       },
       1},
      {"a soak whose memory grew",
       [](SessionRecord* r) {
         r->options.soak_minutes = 0.1;
         r->soak.verdict.problems.push_back("the library's heap grew by 1 bytes after 6 s");
       },
       1},
  };
  for (const auto& c : cases) {
    SessionRecord record;
    c.make(&record);
    const std::vector<std::string> problems = kavro::simhost::SessionProblems(record);
    EXPECT_EQ(problems.size(), c.problems) << c.what;
    EXPECT_EQ(kavro::simhost::SessionExitCode(record), c.problems > 0 ? kExitProblems : kExitClean)
        << c.what;
  }
  SessionRecord stalled;
  stalled.stalled = true;
  EXPECT_EQ(kavro::simhost::SessionExitCode(stalled), kavro::simhost::kExitHung);

  // Error lines, the process's own: the USB handler's are expected, the
  // first other one is a problem.
  using kavro::simhost::LogSink;
  LogSink::Add(ANDROID_LOG_ERROR, "loader_api", "call notifyCSharpUsb");
  LogSink::Add(ANDROID_LOG_WARN, "runtime", "a warning");
  EXPECT_TRUE(kavro::simhost::SessionProblems(SessionRecord{}).empty());
  LogSink::Add(ANDROID_LOG_ERROR, "runtime", "one error");
  EXPECT_EQ(kavro::simhost::SessionProblems(SessionRecord{}).size(), 1u);
  EXPECT_EQ(kavro::simhost::SessionExitCode(SessionRecord{}), kExitProblems);
}

// The options' ranges, at each end and one step past it; the defaults.
TEST(OptionLimits, AtEachEndAndOneStepPast) {
  using kavro::simhost::Options;
  Options defaults;
  std::string error;
  ASSERT_TRUE(kavro::simhost::ParseOptions({}, &defaults, &error)) << error;
  EXPECT_EQ(defaults.watchdog_s, 10);
  EXPECT_EQ(defaults.frames, 240);
  EXPECT_EQ(defaults.cycles, 1);
  const struct {
    std::vector<std::string> args;
    bool accepted;
    std::function<bool(const Options&)> holds;
  } cases[] = {
      {{"--watchdog", "1"}, true, [](const Options& o) { return o.watchdog_s == 1; }},
      {{"--watchdog", "3600"}, true, [](const Options& o) { return o.watchdog_s == 3600; }},
      {{"--watchdog", "0"}, false, nullptr},
      {{"--watchdog", "3601"}, false, nullptr},
      {{"--frames", "1"}, true, [](const Options& o) { return o.frames == 1; }},
      {{"--frames", "100000"}, true, [](const Options& o) { return o.frames == 100000; }},
      {{"--frames", "100001"}, false, nullptr},
      {{"--soak", "0.1"}, true, [](const Options& o) { return o.soak_minutes == 0.1; }},
      {{"--soak", "1440"}, true, [](const Options& o) { return o.soak_minutes == 1440; }},
      {{"--soak", "0.09"}, false, nullptr},
      {{"--soak", "1440.01"}, false, nullptr},
      {{"--size", "16x16"},
       true,
       [](const Options& o) { return o.camera_width == 16 && o.camera_height == 16; }},
      {{"--size", "4096x4096"},
       true,
       [](const Options& o) { return o.camera_width == 4096 && o.camera_height == 4096; }},
      {{"--size", "14x16"}, false, nullptr},
      {{"--size", "16x4098"}, false, nullptr},
      {{"--cycles", "1"}, true, [](const Options& o) { return o.cycles == 1; }},
      {{"--cycles", "100"}, true, [](const Options& o) { return o.cycles == 100; }},
      {{"--cycles", "0"}, false, nullptr},
      {{"--cycles", "101"}, false, nullptr},
  };
  for (const auto& c : cases) {
    Options options;
    std::string why;
    const bool accepted = kavro::simhost::ParseOptions(c.args, &options, &why);
    EXPECT_EQ(accepted, c.accepted) << c.args[0] << " " << c.args[1] << ": " << why;
    if (accepted && c.holds) {
      EXPECT_TRUE(c.holds(options)) << c.args[0] << " " << c.args[1];
    }
  }
}

// The watchdog's passed check names its timeout, the default one included.
TEST(WatchdogCheck, NamesTheTimeout) {
  for (const int seconds : {10, 1, 3600}) {
    SessionRecord record;
    if (seconds != 10) record.options.watchdog_s = seconds;
    kavro::simhost::AddSessionChecks(&record);
    const InspectedCheck& watchdog = record.inspection.checks.at(0);
    EXPECT_EQ(watchdog.name, "session.watchdog");
    EXPECT_EQ(watchdog.status, "passed");
    EXPECT_EQ(watchdog.text,
              "the session's thread never went " + std::to_string(seconds) + " s without progress");
  }
}

// ---- plugin.display_times, from frames of a runtime whose period measured
// 10 ms (a figure that divides without rounding).

constexpr int64_t kPeriod = 10000000;
constexpr int64_t kVsync = 5000000000;

struct Asked {
  int64_t ahead_ns;            // display time - the frame's vsync
  double estimate_before = 0;  // the library's estimate the previous frame left
  int64_t started_ns = 0;      // the frame's start - its vsync (0: no start recorded)
};

InspectedCheck DisplayTimes(const std::vector<Asked>& asked) {
  SessionRecord r;
  r.inspection.values["vsync_period_ns"] = std::to_string(kPeriod);
  for (size_t i = 0; i < asked.size(); ++i) {
    kavro::simhost::FrameSample f;
    f.index = static_cast<int>(i);
    f.vsync_timestamp_ns = kVsync + static_cast<int64_t>(i) * kPeriod;
    f.display_time_ns = f.vsync_timestamp_ns + asked[i].ahead_ns;
    f.pose_timestamp_ns = f.display_time_ns;
    if (asked[i].started_ns != 0) f.start_ns = f.vsync_timestamp_ns + asked[i].started_ns;
    // What this frame leaves is what the next one had.
    f.vsync_period_ns = i + 1 < asked.size() ? asked[i + 1].estimate_before : kPeriod;
    r.frames.push_back(f);
  }
  r.frame_totals.rendered = static_cast<int64_t>(asked.size());
  kavro::simhost::AddSessionChecks(&r);
  for (const InspectedCheck& check : r.inspection.checks) {
    if (check.name == "plugin.display_times") return check;
  }
  ADD_FAILURE() << "no plugin.display_times";
  return {};
}

// n frames a whole period ahead, after a first one of the given figures.
std::vector<Asked> OnGridThen(int n, std::vector<Asked> then) {
  std::vector<Asked> asked(n, Asked{kPeriod, kPeriod});
  asked[0].estimate_before = 0;
  asked.insert(asked.end(), then.begin(), then.end());
  return asked;
}

TEST(DisplayTimes, AheadOfTheVsyncAndAtMostThreePeriods) {
  const struct {
    const char* what;
    int64_t ahead;
    const char* status;
  } cases[] = {
      {"at the vsync", 0, "failed"},
      {"a nanosecond after it", 1, "passed"},
      {"three periods ahead", 3 * kPeriod, "passed"},
      {"a nanosecond more", 3 * kPeriod + 1, "failed"},
      {"before the vsync", -kPeriod, "failed"},
  };
  for (const auto& c : cases) {
    const InspectedCheck check = DisplayTimes(OnGridThen(4, {{c.ahead, kPeriod}}));
    EXPECT_EQ(check.status, c.status) << c.what << ": " << check.text;
    if (std::string(c.status) == "failed") {
      EXPECT_EQ(check.text.rfind("1 of 5 display times out of range; first: frame 5 asked for", 0),
                0u)
          << check.text;
    }
  }
}

// Off the grid by up to 0.15 period is on it; at most a tenth of the frames
// may lie off it (noted), one frame more fails.
TEST(DisplayTimes, TheGridsToleranceAndTheOffGridShare) {
  const int64_t on_edge = kPeriod + kPeriod * 15 / 100;  // 1.15 periods
  EXPECT_TRUE(DisplayTimes(OnGridThen(9, {{on_edge, kPeriod}})).note.empty());
  const InspectedCheck past = DisplayTimes(OnGridThen(9, {{on_edge + 1, kPeriod}}));
  EXPECT_EQ(past.status, "passed") << "one of ten off the grid";
  EXPECT_NE(past.note.find("1 off the period's grid; first: frame 10 asked for"), std::string::npos)
      << past.note;
  const Asked off{kPeriod / 2, kPeriod};
  EXPECT_EQ(DisplayTimes(OnGridThen(18, {off, off})).status, "passed") << "2 of 20";
  const InspectedCheck over = DisplayTimes(OnGridThen(17, {off, off, off}));
  EXPECT_EQ(over.status, "failed") << "3 of 20";
  EXPECT_EQ(
      over.text.rfind("3 of 20 display times are no whole number of the display's periods", 0), 0u)
      << over.text;
}

// A frame that may still have had the library's first estimate (its 60 Hz
// default, within a nanosecond) may lie on that grid: noted, not counted.
TEST(DisplayTimes, TheLibrarysFirstEstimateExcusesItsOwnGrid) {
  using kavro::simhost::kLibraryDefaultPeriodNs;
  const auto sixty = static_cast<int64_t>(kLibraryDefaultPeriodNs);  // 1.67 periods ahead
  const Asked excused{sixty, kLibraryDefaultPeriodNs + 0.5};
  const Asked not_excused{sixty, kLibraryDefaultPeriodNs + 1.0};
  const InspectedCheck three = DisplayTimes(OnGridThen(17, {excused, excused, excused}));
  EXPECT_EQ(three.status, "passed") << three.text;
  EXPECT_NE(three.note.find("3 on the grid of the library's first estimate (60 Hz"),
            std::string::npos)
      << three.note;
  EXPECT_EQ(DisplayTimes(OnGridThen(17, {not_excused, not_excused, not_excused})).status, "failed");
  // The first frame had no estimate before it: the default is what it had.
  std::vector<Asked> first = {{sixty, 0}, {sixty, kLibraryDefaultPeriodNs}};
  EXPECT_EQ(DisplayTimes(first).status, "passed");
  // Off both grids, a frame of the first estimate counts as off the grid.
  const Asked neither{kPeriod / 2, kLibraryDefaultPeriodNs};
  EXPECT_EQ(DisplayTimes(OnGridThen(17, {neither, neither, neither})).status, "failed");
}

// The host reads the vsync after the frame: vsyncs that came while the
// plug-in rendered lie between the one it read and the host's, and the
// display time is judged against each of them. A frame begun 1.5 periods
// before the host's vsync saw two of them; one begun after it, none.
TEST(DisplayTimes, VsyncsThatCameDuringTheFrameAreTheOnesThePlugInCouldRead) {
  using kavro::simhost::kLibraryDefaultPeriodNs;
  const auto sixty = static_cast<int64_t>(kLibraryDefaultPeriodNs);
  const struct {
    const char* what;
    Asked asked;
    const char* status;
    const char* note;
  } cases[] = {
      // One period ahead of the vsync before the host's: at the host's.
      {"at the host's vsync, begun a period before it", {0, kPeriod, -kPeriod}, "passed", ""},
      {"at the host's vsync, begun after it", {0, kPeriod, 1}, "failed", ""},
      {"at the host's vsync, no start recorded", {0, kPeriod, 0}, "failed", ""},
      // The library's first estimate, one period of 60 Hz after the vsync
      // before the host's.
      {"the first estimate from the vsync before",
       {sixty - kPeriod, kLibraryDefaultPeriodNs, -kPeriod},
       "passed",
       "on the grid of the library's first estimate"},
      // A period before the host's vsync: after the vsync two before it,
      // which came during the frame only when it began 1.5 periods before.
      {"a period before the host's vsync, begun 1.5 periods before it",
       {-kPeriod, kPeriod, -kPeriod - kPeriod / 2},
       "passed",
       ""},
      {"a period before the host's vsync, begun half a period before it",
       {-kPeriod, kPeriod, -kPeriod / 2},
       "failed",
       ""},
  };
  for (const auto& c : cases) {
    // Three frames of the case: over a tenth of the frames.
    const InspectedCheck check = DisplayTimes(OnGridThen(7, {c.asked, c.asked, c.asked}));
    EXPECT_EQ(check.status, c.status) << c.what << ": " << check.text;
    EXPECT_NE(check.note.find(c.note), std::string::npos) << c.what << ": " << check.note;
  }
}

TEST(DisplayTimes, NotJudgedWithoutAPeriodOrWithARateOutOfRange) {
  SessionRecord no_period;
  no_period.frames.resize(3);
  kavro::simhost::AddSessionChecks(&no_period);
  SessionRecord out_of_range;
  out_of_range.inspection.values["vsync_period_ns"] = std::to_string(kPeriod);
  out_of_range.inspection.checks.push_back(Check("vsync.rate", "failed"));
  out_of_range.frames.resize(3);
  kavro::simhost::AddSessionChecks(&out_of_range);
  for (const SessionRecord* r : {&no_period, &out_of_range}) {
    for (const InspectedCheck& check : r->inspection.checks) {
      if (check.name == "plugin.display_times") {
        EXPECT_EQ(check.status, "not_applicable");
      }
    }
  }
}

// Why the library kept its default estimate, at the 20 ms it takes between
// two stamps: a runtime period and a mean frame interval of 19999999 ns are
// within it, a nanosecond more is not.
TEST(VsyncComparison, TheDefaultsReasonsAtTheLibrarysLargestGap) {
  const struct {
    const char* measured_ns;
    double interval_sum_ms;  // over one interval: the mean
    const char* why;
  } cases[] = {
      {"19999999", 19.999999, "no two stamps the library read lay within the 20 ms"},
      {"20000000", 19.999999, "the runtime's period, 20.000 ms (50.000 Hz), is longer than"},
      {"19999999", 20.0, "the frames came 20.00 ms apart on average"},
  };
  for (const auto& c : cases) {
    SessionRecord r;
    r.frame_totals.rendered = 2;
    r.frame_totals.interval_sum_ms = c.interval_sum_ms;
    r.frame_totals.last.vsync_period_ns = kavro::simhost::kLibraryDefaultVsyncPeriodNs;
    r.inspection.values["vsync_period_ns"] = c.measured_ns;
    const kavro::simhost::VsyncComparison v = kavro::simhost::CompareVsync(r);
    EXPECT_EQ(v.outcome, kavro::simhost::VsyncComparison::Outcome::kDefaultKept);
    EXPECT_EQ(v.why.rfind(c.why, 0), 0u)
        << c.measured_ns << ", " << c.interval_sum_ms << ": " << v.why;
  }
  // An estimate a nanosecond off the default is the library's own.
  SessionRecord own;
  own.frame_totals.rendered = 2;
  own.frame_totals.last.vsync_period_ns = kavro::simhost::kLibraryDefaultVsyncPeriodNs + 1;
  own.inspection.values["vsync_period_ns"] = "16666667";
  EXPECT_EQ(kavro::simhost::CompareVsync(own).outcome,
            kavro::simhost::VsyncComparison::Outcome::kCompared);
}

}  // namespace
