// The inspector's parts on their own: the call-time histogram, the vsync
// rate from stamps, the search for C++ names in a runtime file, the escape
// of runtime texts, and the session observer's view of each call, event and
// frame (the hook points of a recording).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tests/inspector/echo_environment.h"
#include "tools/foundation/boot_clock.h"
#include "tools/foundation/elf_symbols.h"
#include "tools/foundation/text_escape.h"
#include "tools/inspector/call_in_progress.h"
#include "tools/inspector/call_statistics.h"
#include "tools/inspector/check_list.h"
#include "tools/inspector/contract_checks.h"
#include "tools/inspector/event_timing.h"
#include "tools/inspector/handler_wrappers.h"
#include "tools/inspector/inspector_report.h"
#include "tools/inspector/session_observer.h"
#include "tools/inspector/slot_wrappers.h"
#include "tools/inspector/vsync_clock.h"
#include "tools/inspector/vsync_rate.h"

namespace {

using kavro::inspector::CallStatistics;
using kavro::inspector::MeasureVsyncRate;
using kavro::inspector::VsyncRate;

// The middle of a bucket that spans an eighth of an octave lies at most a sixteenth of v away from
// v, hence the bound v / 16 plus 1 for whole-number rounding: for v = 1000 the middle may be off
// by 63. The durations 0 to 9 are there because at that size the rounding outweighs the sixteenth.
TEST(CallStatistics, BucketsHoldEveryDurationWithinAnEighthOfAnOctave) {
  for (int64_t v : {int64_t{0}, int64_t{1}, int64_t{7}, int64_t{8}, int64_t{9}, int64_t{1000},
                    int64_t{999999}, int64_t{1000001}, int64_t{50000000}, int64_t{1} << 41}) {
    const int64_t middle = CallStatistics::BucketMiddle(CallStatistics::BucketOf(v));
    EXPECT_LE(std::llabs(middle - v), v / 16 + 1) << v;
  }
  // Durations outside the range are clamped to the first and last bucket, so a clock that steps
  // back or an absurd value still gives a valid index.
  EXPECT_EQ(CallStatistics::BucketOf(-5), 0);
  EXPECT_EQ(CallStatistics::BucketOf(INT64_MAX), CallStatistics::kBuckets - 1);
  // Buckets never overlap: increasing durations, non-decreasing buckets.
  int previous = 0;
  // Growing by an eighth visits about one value per bucket width. The + 1 keeps the loop moving
  // while v is below 8, where v * 9 / 8 rounds back down to v: 1, 2, 3 and so on to 8, then 10.
  // The limit of 2^30 keeps v * 9 far from overflow.
  for (int64_t v = 1; v < (int64_t{1} << 30); v = v * 9 / 8 + 1) {
    const int bucket = CallStatistics::BucketOf(v);
    EXPECT_GE(bucket, previous) << v;
    previous = bucket;
  }
}

// The histogram's fixed buckets, each from its low bound up to but not
// including its high bound: a duration exactly at an edge and a nanosecond
// to each side.
TEST(CallStatistics, BucketsMeetAtTheirBounds) {
  constexpr int64_t kTop = int64_t{1} << 43;
  const struct {
    int64_t duration;
    int64_t low, high;
  } cases[] = {
      {0, 0, 1},
      {7, 7, 8},
      {8, 8, 9},  // one nanosecond wide up to 16
      {15, 15, 16},
      {16, 16, 18},
      {17, 16, 18},
      {1023, 960, 1024},
      {1024, 1024, 1152},
      {1025, 1024, 1152},
      {1151, 1024, 1152},
      {1152, 1152, 1280},
      {1153, 1152, 1280},
      {2047, 1920, 2048},
      {2048, 2048, 2304},
      {2049, 2048, 2304},
      {262143, 245760, 262144},  // around the 250 us warning level
      {262144, 262144, 294912},
      {1048575, 983040, 1048576},  // around 1 ms
      {1048576, 1048576, 1179648},
      {1048577, 1048576, 1179648},
      {(int64_t{1} << 30) - 1, int64_t{15} << 26, int64_t{1} << 30},
      {int64_t{1} << 30, int64_t{1} << 30, int64_t{9} << 27},
      {kTop / 16 * 15 - 1, kTop / 16 * 14, kTop / 16 * 15},
      {kTop / 16 * 15, kTop / 16 * 15, kTop},
      {kTop, kTop / 16 * 15, kTop},  // the last bucket holds every longer call
      {INT64_MAX, kTop / 16 * 15, kTop},
  };
  for (const auto& c : cases) {
    const int bucket = CallStatistics::BucketOf(c.duration);
    EXPECT_EQ(CallStatistics::BucketLow(bucket), c.low) << c.duration;
    EXPECT_EQ(CallStatistics::BucketHigh(bucket), c.high) << c.duration;
  }
  EXPECT_EQ(CallStatistics::BucketOf(kTop), CallStatistics::kBuckets - 1);
  // Every bucket begins where the one before it ends.
  for (int b = 1; b < CallStatistics::kBuckets; ++b)
    EXPECT_EQ(CallStatistics::BucketLow(b), CallStatistics::BucketHigh(b - 1)) << b;

  // The histogram holds the buckets with calls, shortest first, and its
  // counts add up to the calls; the figures come from the same counts.
  CallStatistics statistics;
  std::vector<kavro::tools::HistogramBucket> histogram{{1, 2, 3}};
  EXPECT_EQ(statistics.Summarise(&histogram).calls, 0u);
  EXPECT_TRUE(histogram.empty());
  for (int64_t d : {int64_t{1048577}, int64_t{1048575}, int64_t{1048576}, int64_t{9}})
    statistics.Add(d, 1);
  const CallStatistics::Summary s = statistics.Summarise(&histogram);
  ASSERT_EQ(histogram.size(), 3u);
  const int64_t expected[][3] = {{9, 10, 1}, {983040, 1048576, 1}, {1048576, 1179648, 2}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(histogram[i].low_ns, expected[i][0]) << i;
    EXPECT_EQ(histogram[i].high_ns, expected[i][1]) << i;
    EXPECT_EQ(histogram[i].count, static_cast<uint64_t>(expected[i][2])) << i;
  }
  EXPECT_EQ(s.calls, 4u);
  EXPECT_EQ(s.max_ns, 1048577);
}

// Calls added on several threads while the report reads: each reading's
// histogram adds up to its calls, and none is lost.
TEST(CallStatistics, AHistogramReadDuringCallsAddsUpToItsCalls) {
  CallStatistics statistics;
  constexpr int kThreads = 4, kCalls = 20000;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) statistics.Add(64 + (i % 97) * (t + 1) * 131, t + 1);
      running.fetch_sub(1);
    });
  }
  std::vector<kavro::tools::HistogramBucket> histogram;
  int readings = 0;
  do {
    const CallStatistics::Summary s = statistics.Summarise(&histogram);
    uint64_t counted = 0;
    for (const auto& bucket : histogram) counted += bucket.count;
    ASSERT_EQ(counted, s.calls) << "reading " << readings;
    ++readings;
  } while (running.load() > 0);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(statistics.Summarise(&histogram).calls, uint64_t{kThreads} * kCalls);
}

// With 100 calls in order of duration, the 99th is the one of 500 us and the 100th the one of 50
// ms, so one slow call must not move the percentile. Median and percentile come from buckets and
// get a tolerance of a sixteenth; the maximum is compared exactly, so it has to be kept apart from
// the buckets.
TEST(CallStatistics, MedianNinetyNinthPercentileAndMaximum) {
  CallStatistics statistics;
  // Summarising with no calls added must work and give zero calls.
  EXPECT_EQ(statistics.Summarise().calls, 0u);
  // 98 calls of 2 us, one of 500 us and one of 50 ms.
  for (int i = 0; i < 98; ++i) statistics.Add(2000, 1);
  statistics.Add(500000, 1);
  statistics.Add(50000000, 1);
  const CallStatistics::Summary s = statistics.Summarise();
  EXPECT_EQ(s.calls, 100u);
  EXPECT_NEAR(static_cast<double>(s.median_ns), 2000, 2000 / 16.0);
  EXPECT_NEAR(static_cast<double>(s.p99_ns), 500000, 500000 / 16.0);
  EXPECT_EQ(s.max_ns, 50000000);
  EXPECT_EQ(s.threads, 1);
}

// The thread count follows the id passed to Add, not the thread that runs it: id 7 is added first
// from a helper thread and then from this one and still counts once. Only id 8 makes it two. Each
// helper is joined before the next Summarise, so nothing here runs at the same time.
TEST(CallStatistics, NotesCallsFromSeveralThreads) {
  CallStatistics statistics;
  std::thread([&] { statistics.Add(10, 7); }).join();
  EXPECT_EQ(statistics.Summarise().threads, 1);
  statistics.Add(10, 7);
  EXPECT_EQ(statistics.Summarise().threads, 1);
  std::thread([&] { statistics.Add(10, 8); }).join();
  EXPECT_EQ(statistics.Summarise().threads, 2);
}

// Stamps of a display at `period` asked at the given call times: the
// latest vsync at each call, as a runtime answers.
struct Stamps {
  std::vector<int64_t> steps;
  std::vector<int64_t> gaps;
  int64_t longest_hold = 0;  // the oldest a stamp was when answered again
};
Stamps Sample(double period, const std::vector<int64_t>& call_times, int64_t jitter = 0) {
  Stamps s;
  int64_t previous_stamp = -1, previous_call = -1;
  for (size_t i = 0; i < call_times.size(); ++i) {
    const int64_t t = call_times[i];
    const int64_t stamp =
        static_cast<int64_t>(std::floor(t / period) * period) + (i % 2 == 0 ? jitter : -jitter);
    if (previous_stamp >= 0 && stamp > previous_stamp) s.steps.push_back(stamp - previous_stamp);
    if (previous_call >= 0) s.gaps.push_back(t - previous_call);
    if (stamp == previous_stamp) s.longest_hold = std::max(s.longest_hold, t - stamp);
    previous_stamp = stamp;
    previous_call = t;
  }
  return s;
}
// Every(interval, n) with one call more, `after` the first.
std::vector<int64_t> WithCallAfterFirst(std::vector<int64_t> times, int64_t after) {
  times.insert(times.begin() + 1, times.front() + after);
  return times;
}
std::vector<int64_t> Every(double interval, int n, int64_t start = 3000000) {
  std::vector<int64_t> times;
  for (int i = 0; i < n; ++i) times.push_back(start + static_cast<int64_t>(i * interval));
  return times;
}

// The first event's bound, exactly at it and a nanosecond past it, across a
// second start (the stream's state starts again; the latest wait counts).
// Runs before any test here that calls a handler wrapper: it reads the
// process's findings.
TEST(EventTiming, TheFirstSampleBoundAtAndOneStepPast) {
  using kavro::tools::kSensorEvent;
  EXPECT_EQ(kavro::inspector::FirstEventBoundNs(kSensorEvent, 0), 400000000);
  EXPECT_EQ(kavro::inspector::FirstEventBoundNs(kSensorEvent, 5000000), 410000000);
  EXPECT_EQ(kavro::inspector::FirstEventBoundNs(kavro::tools::kCameraEvent, 33333333), 1066666666);
  EXPECT_EQ(kavro::inspector::JudgeFirstSamples().status,
            kavro::inspector::CheckStatus::kNotApplicable);
  // One event per start: no steps, so the bound is the base alone.
  kavro::inspector::NoteStreamStart(kSensorEvent, 1000000000);
  kavro::inspector::NoteStreamEvent(kSensorEvent, 1400000000);
  kavro::inspector::CheckOutcome out = kavro::inspector::JudgeFirstSamples();
  EXPECT_EQ(out.status, kavro::inspector::CheckStatus::kPassed) << out.text;
  kavro::inspector::NoteStreamStart(kSensorEvent, 3000000000);
  kavro::inspector::NoteStreamEvent(kSensorEvent, 3400000001);
  out = kavro::inspector::JudgeFirstSamples();
  EXPECT_EQ(out.status, kavro::inspector::CheckStatus::kFailed) << out.text;
  EXPECT_NE(out.text.find("a first sensor sample came 400.0 ms after its registration at "
                          "3000000000, past the bound of 400.0 ms"),
            std::string::npos)
      << out.text;
}

TEST(VsyncRateFromStamps, Cases) {
  const double p90 = 1e9 / 90;
  std::vector<int64_t> skipping = Every(p90, 100, 5000000);
  skipping.erase(skipping.begin() + 40);  // a frame late: a step of two periods
  skipping.erase(skipping.begin() + 70);
  std::vector<int64_t> random_steps;
  for (int i = 0; i < 50; ++i) random_steps.push_back(5000000 + (i * 7919 % 97) * 173000);
  const struct {
    const char* name;
    Stamps stamps;
    VsyncRate::Outcome outcome;
    double hz;
  } cases[] = {
      {"asked every frame at 90 Hz", Sample(p90, Every(p90, 100, 5000000)),
       VsyncRate::Outcome::kMeasured, 90.0},
      {"with skipped vsyncs", Sample(p90, skipping), VsyncRate::Outcome::kMeasured, 90.0},
      {"asked four times a frame at 60 Hz", Sample(1e9 / 60, Every(1e9 / 240, 200)),
       VsyncRate::Outcome::kMeasured, 60.0},
      {"a slow frame loop at 90 Hz: steps of 4 and 5 periods", Sample(p90, Every(50.3e6, 40)),
       VsyncRate::Outcome::kMeasured, 90.0},
      {"stamps jittering by 50 us", Sample(1e9 / 72, Every(1e9 / 72, 100, 7000000), 50000),
       VsyncRate::Outcome::kMeasured, 72.0},
      {"20 Hz asked every 17 ms", Sample(50e6, Every(17e6, 200)), VsyncRate::Outcome::kMeasured,
       20.0},
      {"250 Hz", Sample(4e6, Every(4e6, 100, 1000000)), VsyncRate::Outcome::kMeasured, 250.0},
      {"60 Hz asked exactly every third vsync", Sample(1e9 / 60, Every(50e6, 40)),
       VsyncRate::Outcome::kTooSeldom, 20.0},
      // Asked once a vsync at 20 Hz, but one stamp answered twice: held for
      // half the period it may be an alias, held a nanosecond longer not.
      {"20 Hz, a stamp held for half a period",
       Sample(50e6, WithCallAfterFirst(Every(50e6, 40, 0), 25000000)),
       VsyncRate::Outcome::kTooSeldom, 20.0},
      {"20 Hz, a stamp held a nanosecond longer",
       Sample(50e6, WithCallAfterFirst(Every(50e6, 40, 0), 25000001)),
       VsyncRate::Outcome::kMeasured, 20.0},
      {"no grid", Stamps{random_steps, {}}, VsyncRate::Outcome::kIrregular, 0.0},
      // 8 calls give 7 steps, one short of kFewestVsyncSteps; 9 give 8.
      {"too few", Sample(p90, Every(p90, 8, 5000000)), VsyncRate::Outcome::kTooFew, 0.0},
      {"just enough", Sample(p90, Every(p90, 9, 5000000)), VsyncRate::Outcome::kMeasured, 90.0},
  };
  for (const auto& c : cases) {
    const VsyncRate rate = MeasureVsyncRate(c.stamps.steps, c.stamps.gaps, c.stamps.longest_hold);
    EXPECT_EQ(rate.outcome, c.outcome) << c.name;
    if (c.hz > 0) {
      EXPECT_NEAR(rate.rate_hz, c.hz, c.hz * 1e-3) << c.name;
    }
  }
}

TEST(VsyncRateFromStamps, StepsThatAreNoStepsAreLeftOut) {
  Stamps s = Sample(1e9 / 90, Every(1e9 / 90, 30, 5000000));
  s.steps.push_back(0);
  s.steps.push_back(-11111111);
  const VsyncRate rate = MeasureVsyncRate(s.steps, s.gaps, s.longest_hold);
  EXPECT_EQ(rate.outcome, VsyncRate::Outcome::kMeasured);
  EXPECT_EQ(rate.steps, 29u);
}

TEST(CxxNamesOfEntryPoints, AreFoundByTheirEncodedIdentifier) {
  const std::vector<std::string> symbols = {
      "getKavroXRAPIVersion",               // the C name itself is not a C++ name
      "_Z20getKavroXRAPIVersionv",          // a global function
      "_ZN5maker20getKavroXRAPIVersionEv",  // in a namespace
      "_Z21getKavroXRAPIVersionXv",         // another identifier
      "_Z120getKavroXRAPIVersionv",         // the length is 120: another identifier
      "_ZN5maker21getKavroXRRuntimeInfoEP11RuntimeInfo",
  };
  EXPECT_EQ(
      kavro::tools::MangledForms(symbols, "getKavroXRAPIVersion"),
      (std::vector<std::string>{"_Z20getKavroXRAPIVersionv", "_ZN5maker20getKavroXRAPIVersionEv"}));
  EXPECT_EQ(kavro::tools::MangledForms(symbols, "getKavroXREnvironment2"),
            std::vector<std::string>());
}

TEST(CxxNamesOfEntryPoints, AreReadFromTheRuntimeFile) {
  const std::vector<std::string> mangled =
      kavro::tools::DefinedDynamicSymbols(KAVRO_TEST_MANGLED_RUNTIME);
  const std::vector<std::string> plain =
      kavro::tools::DefinedDynamicSymbols(KAVRO_TEST_PLAIN_RUNTIME);
  auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(has(mangled, "_ZN5maker22getKavroXREnvironment2EP10RuntimeApiP11JavaEnvInfoii"));
  EXPECT_FALSE(has(mangled, "getKavroXREnvironment2"));
  EXPECT_TRUE(has(plain, "getKavroXREnvironment2"));
  EXPECT_TRUE(has(plain, "testRuntimeSettle"));
  // Undefined names (what the runtime takes from the C library) are no
  // names it defines.
  EXPECT_FALSE(has(plain, "clock_gettime"));
  EXPECT_TRUE(kavro::tools::DefinedDynamicSymbols(__FILE__).empty());
  EXPECT_TRUE(kavro::tools::DefinedDynamicSymbols("/nonexistent/lib.so").empty());
}

// The last two arguments are the record before and after the call; equal means that the runtime
// wrote nothing. The NaN makes the comparison count: compared as floats, a NaN differs from itself
// and the untouched record would be judged. The second call fails because the quaternion {5, 6, 7,
// 8} has length 13.2.
TEST(PoseAnswers, ARecordTheRuntimeLeftAsItWasIsNotJudged) {
  // A caller that passes its own storage without filling it (getPhonePose
  // does): whatever it held is no answer of the runtime.
  const RuntimePose garbage{{5, 6, 7, 8}, {NAN, 0, 0}};
  const int64_t t = 1;
  kavro::inspector::CheckPoseAnswer(KAVRO_SLOT_getPhonePose, &t, garbage, garbage);
  // A reference to the live record, so the counts read further down include the later calls. They
  // are exact totals and hold only while nothing else in the process has checked this slot.
  const kavro::inspector::CheckRecord& record =
      kavro::inspector::Found().answers[KAVRO_SLOT_getPhonePose];
  EXPECT_EQ(record.examined(), 0u);
  // Written, the same values are judged.
  const RuntimePose identity{{0, 0, 0, 1}, {0, 0, 0}};
  kavro::inspector::CheckPoseAnswer(KAVRO_SLOT_getPhonePose, &t, identity, garbage);
  EXPECT_EQ(record.failures(), 1u);
}

TEST(PoseAnswers, TheAllZeroRecordIsNotedNotFailed) {
  const RuntimePose identity{{0, 0, 0, 1}, {0, 0, 0}};
  const RuntimePose zero{};
  kavro::inspector::CheckPoseAnswer(KAVRO_SLOT_getHeadPoseOriginRHS, nullptr, identity, zero);
  const kavro::inspector::CheckRecord& record =
      kavro::inspector::Found().answers[KAVRO_SLOT_getHeadPoseOriginRHS];
  EXPECT_EQ(record.examined(), 1u);
  EXPECT_EQ(record.failures(), 0u);
  EXPECT_EQ(record.notes(), 1u);
  EXPECT_EQ(record.first_note(), "getHeadPoseOriginRHS() gave the all-zero record (no pose)");
  // Within 1e-3 of unit length passes, beyond fails.
  const RuntimePose nearly{{0, 0, 0, 1.0009f}, {0, 0, 0}};
  const RuntimePose beyond{{0, 0, 0, 1.0011f}, {0, 0, 0}};
  kavro::inspector::CheckPoseAnswer(KAVRO_SLOT_getHeadPoseOriginRHS, nullptr, identity, nearly);
  EXPECT_EQ(record.failures(), 0u);
  kavro::inspector::CheckPoseAnswer(KAVRO_SLOT_getHeadPoseOriginRHS, nullptr, identity, beyond);
  EXPECT_EQ(record.failures(), 1u);
}

// The size is width * height * 3 / 2 rounded down once at the end: 3 x 3 gives 27 / 2 = 13, where
// rounding the chroma up per row and column would give 17. For the largest frame the luma alone,
// 4294836225, still fits 32 unsigned bits, but the whole does not, so the arithmetic must be 64
// bits wide.
TEST(CameraFrames, TheNv21SizeOfEveryWidthAndHeight) {
  EXPECT_EQ(kavro::inspector::Nv21Size(640, 480), 460800u);
  EXPECT_EQ(kavro::inspector::Nv21Size(3, 3), 13u);
  EXPECT_EQ(kavro::inspector::Nv21Size(65535, 65535), 6442254337u) << "beyond 32 bits";
}

TEST(RuntimeTexts, AreEscapedIntoOneLine) {
  const char bytes[] = {'a', ' ', '\\', '\n', '\0', static_cast<char>(0xc3), '~', 0x7f};
  EXPECT_EQ(kavro::tools::Escaped(bytes, sizeof(bytes)), "a \\x5c\\x0a\\x00\\xc3~\\x7f");
  char out[8];
  kavro::tools::EscapeInto(out, sizeof(out), bytes, sizeof(bytes));
  EXPECT_STREQ(out, "a \\x5c") << "an escape that does not fit whole is left out";
}

// ---- The hook points, through the inspector's own entry points.

using kavro::capture::SlotCall;
using kavro::capture::ValueKind;

struct Observed {
  std::mutex mutex;
  int environments = 0;
  int filled_at_environment = 0;
  std::vector<SlotCall> calls;
  std::vector<std::vector<uint8_t>> outputs;  // the bytes of each call's first output
  std::vector<std::pair<kavro::tools::EventKind, std::vector<uint64_t>>> events;
  std::vector<std::pair<const uint8_t*, uint32_t>> frames;
};

class RecordingObserver : public kavro::inspector::SessionObserver {
 public:
  Observed seen;
  void OnEnvironment(const kavro::inspector::SessionView& session) override {
    std::lock_guard<std::mutex> lock(seen.mutex);
    ++seen.environments;
    const void* const* slots = reinterpret_cast<const void* const*>(session.table);
    for (int i = 0; i < KAVRO_RUNTIME_SLOT_COUNT; ++i)
      seen.filled_at_environment += slots[i] != nullptr;
    EXPECT_TRUE(session.api_version_answered);
    EXPECT_EQ(session.api_version, -123456);
    ASSERT_NE(session.runtime_info, nullptr);
    EXPECT_STREQ(session.runtime_info->name, "echo runtime");
  }
  void OnSlotCall(const SlotCall& call) override {
    std::lock_guard<std::mutex> lock(seen.mutex);
    seen.calls.push_back(call);
    std::vector<uint8_t> bytes;
    if (call.output_count() > 0 && !call.output(0).pass_through) {
      const auto* p = static_cast<const uint8_t*>(call.output(0).bytes);
      bytes.assign(p, p + call.output(0).size);
    }
    seen.outputs.push_back(bytes);
  }
  void OnEvent(kavro::tools::EventKind kind, const uint64_t* words, int count, int64_t) override {
    std::lock_guard<std::mutex> lock(seen.mutex);
    seen.events.emplace_back(kind, std::vector<uint64_t>(words, words + count));
  }
  void OnCameraFrame(const uint8_t* frame, uint32_t size, uint16_t, uint16_t, int64_t,
                     int64_t) override {
    std::lock_guard<std::mutex> lock(seen.mutex);
    seen.frames.emplace_back(frame, size);
  }
};

// These do nothing, but have to be registered: the echo runtime skips a handler that is null, and
// no event would reach the observer.
void NoHandler(int32_t, void*) {}
void NoSensor(void*, void*, void*, void*, void*) {}
void NoRotation(void*, void*, void*, void*) {}
void NoFrame(uint8_t*, uint32_t, uint16_t, uint16_t, int64_t, void*) {}

TEST(SessionObserver, SeesEveryCallEventAndFrameWithWhatCrossed) {
  setenv("KAVRO_INSPECTED_RUNTIME", KAVRO_TEST_ECHO_RUNTIME, 1);
  static RecordingObserver observer;  // outlives the runtime's threads
  kavro::inspector::SetSessionObserver(&observer);
  EXPECT_EQ(getKavroXRAPIVersion(), -123456);
  RuntimeInfo info{};
  getKavroXRRuntimeInfo(&info);
  // Kept, as the library keeps its table and record.
  static RuntimeApi table_storage{};
  static JavaEnvInfo java_env{};
  RuntimeApi* table = &table_storage;
  getKavroXREnvironment2(table, &java_env, 1, 12);
  Observed& seen = observer.seen;
  EXPECT_EQ(seen.environments, 1);
  EXPECT_EQ(seen.filled_at_environment, 78);

  RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
  const int32_t pose_result = table->getHeadPose(-77, &pose);
  char name[50];
  const int32_t name_length = table->getGlassName(name, sizeof(name));
  char config[16];
  const int32_t config_length = table->getConfigByName("yy_ost", config, sizeof(config));
  unsigned char skeleton[256];
  table->getTrackingHandSkeletonCAM(1, skeleton);
  const float pinch = table->getTrackingHandPinchDistance(3);
  table->setOnUsbStatusUpdate(&NoHandler, nullptr);
  table->setOnSensorUpdate(&NoSensor, &NoRotation, nullptr);
  table->setOnCameraDataUpdate(&NoFrame, nullptr);
  reinterpret_cast<void (*)()>(
      dlsym(dlopen(KAVRO_TEST_ECHO_RUNTIME, RTLD_LAZY | RTLD_NOLOAD), "echoFireEvents"))();

  std::lock_guard<std::mutex> lock(seen.mutex);
  ASSERT_EQ(seen.calls.size(), 8u);
  const SlotCall& p = seen.calls[0];
  EXPECT_EQ(p.slot(), KAVRO_SLOT_getHeadPose);
  EXPECT_LE(p.begin_ns(), p.end_ns());
  ASSERT_EQ(p.argument_count(), 2);
  EXPECT_EQ(p.argument(0).kind, ValueKind::kInteger);
  EXPECT_EQ(static_cast<int64_t>(p.argument(0).bits), -77);
  EXPECT_EQ(p.argument(1).kind, ValueKind::kPointer);
  EXPECT_EQ(p.argument(1).bits, reinterpret_cast<uintptr_t>(&pose));
  ASSERT_TRUE(p.has_result());
  EXPECT_EQ(static_cast<int32_t>(p.result().bits), pose_result);
  ASSERT_EQ(p.output_count(), 1);
  EXPECT_EQ(p.output(0).argument, 1u);
  EXPECT_EQ(seen.outputs[0], std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&pose),
                                                  reinterpret_cast<uint8_t*>(&pose) + 28));

  const SlotCall& text = seen.calls[1];
  EXPECT_EQ(static_cast<int32_t>(text.result().bits), name_length);
  EXPECT_EQ(seen.outputs[1].size(), std::strlen(name) + 1) << "the text with its terminator";

  const SlotCall& c = seen.calls[2];
  EXPECT_EQ(c.argument(0).kind, ValueKind::kText);
  EXPECT_STREQ(c.argument(0).text, "yy_ost");
  const int32_t reported = std::min<int32_t>(std::max(config_length, 0), sizeof(config));
  EXPECT_EQ(seen.outputs[2].size(), static_cast<size_t>(reported)) << config_length;

  const SlotCall& buffer = seen.calls[3];
  ASSERT_EQ(buffer.output_count(), 1);
  EXPECT_TRUE(buffer.output(0).pass_through) << "a pass-through buffer's size is the runtime's";
  EXPECT_EQ(buffer.output(0).bytes, skeleton);

  const SlotCall& f = seen.calls[4];
  EXPECT_EQ(f.argument(0).kind, ValueKind::kInteger);
  EXPECT_EQ(f.result().kind, ValueKind::kFloat);
  uint32_t pinch_bits;
  std::memcpy(&pinch_bits, &pinch, sizeof(pinch_bits));
  EXPECT_EQ(f.result().bits, pinch_bits);

  // The registrations show the library's handler, not the wrapper the
  // runtime got, and no output for the user-data word.
  const SlotCall& registration = seen.calls[5];
  EXPECT_EQ(registration.argument(0).bits, reinterpret_cast<uintptr_t>(&NoHandler));
  EXPECT_EQ(registration.output_count(), 0);

  using kavro::tools::kRotationEvent;
  using kavro::tools::kSensorEvent;
  using kavro::tools::kUsbEvent;
  ASSERT_EQ(seen.events.size(), 4u);
  EXPECT_EQ(seen.events[0].first, kUsbEvent);
  EXPECT_EQ(seen.events[0].second, (std::vector<uint64_t>{1}));
  EXPECT_EQ(seen.events[1].second, (std::vector<uint64_t>{static_cast<uint64_t>(-7)}));
  EXPECT_EQ(seen.events[2].first, kSensorEvent);
  EXPECT_EQ(seen.events[2].second,
            (std::vector<uint64_t>{1, 0xdeadbeefull, ~0ull, 0x8000000000000000ull}));
  EXPECT_EQ(seen.events[3].first, kRotationEvent);
  EXPECT_EQ(seen.events[3].second.size(), 3u);
  ASSERT_EQ(seen.frames.size(), 2u);
  EXPECT_EQ(seen.frames[0].second, 64u * 48 * 3 / 2);
}

TEST(SlotWrappers, ATableCopiedFromAWrappedOneStillReachesTheRuntime) {
  // A runtime that fills a later table from the first one copies the
  // wrappers: they stay, and still call the runtime's own slots.
  setenv("KAVRO_INSPECTED_RUNTIME", KAVRO_TEST_ECHO_RUNTIME, 1);
  static RuntimeApi first_storage{};
  static JavaEnvInfo java_env{};
  RuntimeApi* first = &first_storage;
  getKavroXREnvironment2(first, &java_env, 1, 12);
  static RuntimeApi copy_storage{};
  copy_storage = *first;
  RuntimeApi* copy = &copy_storage;
  // Slots that already hold a wrapper are counted as wrapped but left as they are. Were a wrapper
  // recorded as the runtime's own slot, it would end up calling itself without end.
  EXPECT_EQ(kavro::inspector::InstallSlotWrappers(copy), 78);
  EXPECT_EQ(copy->getSlamState, first->getSlamState);
  // Other tests in the process may have called this slot, so only the difference is checked.
  // Exactly one more also shows that the call isn't timed twice.
  const uint64_t before =
      kavro::inspector::Found().slot_time[KAVRO_SLOT_getSlamState].Summarise().calls;
  copy->getSlamState();
  EXPECT_EQ(kavro::inspector::Found().slot_time[KAVRO_SLOT_getSlamState].Summarise().calls,
            before + 1);
}

// ---- The call in progress, as a crash report reads it.

struct SeenCall {
  std::string name;
  int kind = -1;
};
// Has no lock: the one test that writes it from another thread joins that thread before reading.
SeenCall g_seen_call;

void NoteCallInProgress() {
  // Starts at -1 so that a kind left unwritten can't pass for 0, which means no call; 1 is a slot
  // call and 2 a handler call.
  int kind = -1;
  const char* name = kavroInspectorCallInProgress(&kind);
  g_seen_call = SeenCall{name != nullptr ? name : "(none)", kind};
}

// Plays the runtime's slot and looks at the mark from inside the call. The 7 lets the test see
// that the wrapper hands the result back.
int32_t ProductIdSlot() {
  NoteCallInProgress();
  return 7;
}

void UsbHandler(int32_t, void*) { NoteCallInProgress(); }

TEST(CallInProgress, NamesTheInnermostCallAndEndsWithIt) {
  using kavro::inspector::CallInProgress;
  NoteCallInProgress();
  EXPECT_EQ(g_seen_call.name, "(none)");
  EXPECT_EQ(g_seen_call.kind, 0);
  {
    // Marks nest by scope: the inner one hides the outer, and its destructor brings the outer one
    // back rather than clearing everything.
    const CallInProgress outer(kavro::inspector::kHandlerCall, "onSensorUpdate");
    {
      const CallInProgress inner(kavro::inspector::kSlotCall, "getHeadPose");
      NoteCallInProgress();
      EXPECT_EQ(g_seen_call.name, "getHeadPose");
      EXPECT_EQ(g_seen_call.kind, 1);
    }
    NoteCallInProgress();
    EXPECT_EQ(g_seen_call.name, "onSensorUpdate");
    EXPECT_EQ(g_seen_call.kind, 2);
  }
  NoteCallInProgress();
  EXPECT_EQ(g_seen_call.name, "(none)");
  // Another thread has marks of its own.
  const CallInProgress mark(kavro::inspector::kSlotCall, "getVsyncData");
  // The mark above is still alive on this thread while the other one looks, and the other one must
  // see none.
  std::thread([] { NoteCallInProgress(); }).join();
  EXPECT_EQ(g_seen_call.name, "(none)");
}

// A thread's line of the table other threads read: "RETURNS KIND SINCE
// NAME", or "" when the thread has none.
std::string ThreadCallLine(long tid) {
  char text[8192];
  kavroInspectorCallsInProgress(text, sizeof(text));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    long row_tid = 0;
    unsigned long long returns = 0;
    int kind = 0;
    long long since = 0;
    std::string name;
    fields >> row_tid >> returns >> kind >> since >> name;
    if (row_tid == tid) {
      return std::to_string(returns) + " " + std::to_string(kind) + " " + std::to_string(since) +
             " " + name;
    }
  }
  return "";
}

TEST(CallInProgress, AnotherThreadSeesEveryThreadsInnermostCallAndItsReturns) {
  using kavro::inspector::CallInProgress;
  std::mutex mutex;
  std::condition_variable changed;
  int step = 0, seen = 0;
  long tid = 0;
  // The caller's thread goes one step at a time; this thread reads between.
  auto go_to = [&](int wanted) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return seen == wanted; });
  };
  auto done = [&](int now) {
    std::lock_guard<std::mutex> lock(mutex);
    step = now;
    changed.notify_all();
  };
  // The row's time is the innermost call's beginning as its wrapper stamped
  // it, the outer call's again once the inner one returned, and between
  // calls the time the last one returned.
  int64_t returned_at = 0;
  std::thread caller([&] {
    tid = static_cast<long>(syscall(SYS_gettid));
    {
      CallInProgress outer(kavro::inspector::kHandlerCall, "onSensorUpdate", 1000);
      {
        const CallInProgress inner(kavro::inspector::kSlotCall, "getHeadPose", 2000);
        done(1);
        go_to(1);
      }
      done(2);
      go_to(2);
      returned_at = outer.Return();
    }
    done(3);
    go_to(3);
  });
  std::string expected[] = {"0 1 2000 getHeadPose", "1 2 1000 onSensorUpdate", ""};
  for (int i = 1; i <= 3; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return step == i; });
    }
    if (i == 3) expected[2] = "2 0 " + std::to_string(returned_at) + " -";
    EXPECT_EQ(ThreadCallLine(tid), expected[i - 1]) << "step " << i;
    std::lock_guard<std::mutex> lock(mutex);
    seen = i;
    changed.notify_all();
  }
  caller.join();
  // The thread ended: its row is free again.
  EXPECT_EQ(ThreadCallLine(tid), "");
}

// The vsync clock's bounds: a stamp up to the call's return, and up to three
// periods (of the measured rate, or of 30 Hz without one in range) before
// its call; stamps that never move over calls more than that apart.
TEST(VsyncClock, BoundsAtAndOneStepEachSide) {
  using kavro::inspector::JudgeVsyncClock;
  using kavro::inspector::NoteVsyncClock;
  using kavro::inspector::VsyncClockLog;
  VsyncRate at_90{};
  at_90.outcome = VsyncRate::Outcome::kMeasured;
  at_90.period_ns = 11111111.0;
  at_90.rate_hz = 90.0;
  const VsyncRate none{};
  constexpr int64_t kBegin = 7000000000, kEnd = kBegin + 20000;
  constexpr int64_t k90 = 33333333, k30 = 100000000;  // three periods
  const struct {
    const char* what;
    int64_t stamp;
    const VsyncRate& rate;
    const char* status;
    const char* text;
  } cases[] = {
      {"at the return", kEnd, at_90, "passed", ""},
      {"a nanosecond after it", kEnd + 1, at_90, "failed", "1 of 1 stamps lie after their call"},
      {"three periods before the call", kBegin - k90, at_90, "passed", ""},
      {"a nanosecond more", kBegin - k90 - 1, at_90, "failed", "not the latest vsync: 1 of the"},
      {"three periods of 30 Hz", kBegin - k30, none, "passed", ""},
      {"a nanosecond more at 30 Hz", kBegin - k30 - 1, none, "failed", "of 30 Hz, the slowest"},
      {"in milliseconds", kBegin / 1000000, at_90, "failed", "not the latest vsync"},
  };
  for (const auto& c : cases) {
    VsyncClockLog log;
    NoteVsyncClock(&log, c.stamp, kBegin, kEnd);
    const auto out = JudgeVsyncClock(log, c.rate);
    EXPECT_STREQ(kavro::inspector::StatusName(out.status), c.status) << c.what << ": " << out.text;
    EXPECT_NE(out.text.find(c.text), std::string::npos) << c.what << ": " << out.text;
  }
  // Every stamp after its call counts, the first one's values quoted, also
  // after a stamp that kept the rule.
  {
    VsyncClockLog log;
    NoteVsyncClock(&log, kBegin - 1000, kBegin, kEnd);
    for (int64_t ahead : {5000, 1, 7}) NoteVsyncClock(&log, kEnd + ahead, kBegin, kEnd);
    const auto out = JudgeVsyncClock(log, at_90);
    EXPECT_NE(out.text.find("3 of 4 stamps lie after their call returned, no vsync that "
                            "happened; first: answer 2: getVsyncData answered 7000025000"),
              std::string::npos)
        << out.text;
  }
  // Zero is no vsync yet: not judged, until every call answered it over
  // calls more than three periods of 30 Hz apart; a stamp in between is a
  // vsync.
  for (const int64_t span : {int64_t{0}, k30, k30 + 1}) {
    for (const bool one_stamp : {false, true}) {
      VsyncClockLog zero;
      NoteVsyncClock(&zero, 0, kBegin, kEnd);
      if (one_stamp) NoteVsyncClock(&zero, kBegin + span / 2, kBegin + span / 2, kBegin + span / 2);
      NoteVsyncClock(&zero, 0, kBegin + span, kBegin + span);
      const auto out = JudgeVsyncClock(zero, at_90);
      const bool never = span > k30 && !one_stamp;
      EXPECT_STREQ(kavro::inspector::StatusName(out.status), never       ? "failed"
                                                             : one_stamp ? "passed"
                                                                         : "not_applicable")
          << span << ": " << out.text;
      if (never) {
        EXPECT_NE(out.text.find("getVsyncData answered 0 in every call: 2 calls over 100.000 ms, "
                                "no vsync; the runtime header: getVsyncData answers"),
                  std::string::npos)
            << out.text;
      }
    }
  }
  // One stamp for calls three periods apart passes; a nanosecond further, it
  // never advanced.
  for (const int64_t span : {k90, k90 + 1}) {
    VsyncClockLog frozen;
    NoteVsyncClock(&frozen, kBegin, kBegin, kEnd);
    NoteVsyncClock(&frozen, kBegin, kBegin + span / 2, kBegin + span / 2);
    NoteVsyncClock(&frozen, kBegin, kBegin + span, kBegin + span);
    const auto out = JudgeVsyncClock(frozen, at_90);
    // The last call's stamp lies span before it: the lag bound is the same.
    EXPECT_EQ(out.status == kavro::inspector::CheckStatus::kFailed, span > k90) << out.text;
    if (span > k90) {
      EXPECT_NE(out.text.find("never advanced"), std::string::npos) << out.text;
    }
  }
}

TEST(CallInProgress, TheWrappersMarkTheSlotAndTheLibrarysHandler) {
  // A slot no other test here calls: its wrapper now reaches this one.
  static RuntimeApi table{};
  table.getGlassProductId = &ProductIdSlot;
  kavro::inspector::InstallSlotWrappers(&table);
  EXPECT_EQ(table.getGlassProductId(), 7);
  EXPECT_EQ(g_seen_call.name, "getGlassProductId");
  EXPECT_EQ(g_seen_call.kind, 1);
  NoteCallInProgress();
  EXPECT_EQ(g_seen_call.name, "(none)") << "the mark ends with the call";

  const KavroUsbStatusHandler wrapped = kavro::inspector::WrapUsbHandler(&UsbHandler);
  // If the same pointer came back, the handler would run without a mark.
  ASSERT_NE(wrapped, &UsbHandler);
  wrapped(1, nullptr);
  EXPECT_EQ(g_seen_call.name, "onUsbStatusUpdate");
  EXPECT_EQ(g_seen_call.kind, 2);
}

}  // namespace

namespace {

using inspector_test::EnvironmentOfTheEchoRuntime;
using inspector_test::Evaluated;

TEST(TimingChecks, TheNinetyNinthPercentileCountsFromAHundredCalls) {
  using kavro::inspector::CheckStatus;
  EnvironmentOfTheEchoRuntime();
  kavro::inspector::Findings& found = kavro::inspector::Found();
  // 200 calls of 2 ms: the 99th percentile is above 1 ms.
  for (int i = 0; i < 200; ++i) found.slot_time[KAVRO_SLOT_getTrackingHandNum].Add(2000000, 1);
  const kavro::inspector::CheckOutcome slow = Evaluated("timing.getTrackingHandNum");
  EXPECT_EQ(slow.status, CheckStatus::kFailed);
  EXPECT_EQ(slow.text.rfind("99th percentile above 1 ms: median 2.0 ms", 0), 0u) << slow.text;
  // Set to note, the same figures warn and say what they would have failed.
  setenv("KAVRO_INSPECTOR_TIMING", "note", 1);
  const kavro::inspector::CheckOutcome noted = Evaluated("timing.getTrackingHandNum");
  unsetenv("KAVRO_INSPECTOR_TIMING");
  EXPECT_EQ(noted.status, CheckStatus::kWarned);
  EXPECT_EQ(noted.text.rfind("99th percentile above 1 ms: median 2.0 ms", 0), 0u) << noted.text;
  EXPECT_NE(noted.text.find("(a warning: KAVRO_INSPECTOR_TIMING is set)"), std::string::npos);
  // 99 such calls: no percentile yet, and without a vsync rate no frame
  // period to bound the maximum.
  for (int i = 0; i < 99; ++i) found.slot_time[KAVRO_SLOT_prepareTrackingHandNum].Add(2000000, 1);
  const kavro::inspector::CheckOutcome few = Evaluated("timing.prepareTrackingHandNum");
  EXPECT_EQ(few.status, CheckStatus::kPassed) << few.text;
  EXPECT_EQ(few.note,
            "no vsync rate measured: the maximum is not judged; fewer than 100 calls: the 99th "
            "percentile is not judged");
}

// A lifecycle slot's levels, exactly at each and one nanosecond past: at the
// warning level it passes, past it and at the failure level it warns, past
// that it fails, whatever KAVRO_INSPECTOR_TIMING says.
TEST(TimingChecks, LifecycleLevelsAtAndOneStepPast) {
  using kavro::inspector::CheckStatus;
  EnvironmentOfTheEchoRuntime();
  kavro::inspector::Findings& found = kavro::inspector::Found();
  const struct {
    int slot;
    const char* check;
    int64_t max_ns;
    CheckStatus status;
  } cases[] = {
      {KAVRO_SLOT_openGestureTracker, "timing.openGestureTracker", 100000000, CheckStatus::kPassed},
      {KAVRO_SLOT_closeGestureTracker, "timing.closeGestureTracker", 100000001,
       CheckStatus::kWarned},
      {KAVRO_SLOT_openPhoneTracker, "timing.openPhoneTracker", 500000000, CheckStatus::kWarned},
      {KAVRO_SLOT_closePhoneTracker, "timing.closePhoneTracker", 500000001, CheckStatus::kFailed},
  };
  setenv("KAVRO_INSPECTOR_TIMING", "note", 1);
  for (const auto& c : cases) {
    found.slot_time[c.slot].Add(c.max_ns, 1);
    const kavro::inspector::CheckOutcome out = Evaluated(c.check);
    EXPECT_EQ(out.status, c.status) << c.check << ": " << out.text;
  }
  EXPECT_EQ(Evaluated("timing.closeGestureTracker")
                .text.rfind("maximum above the warning level of 100.0 ms: ", 0),
            0u);
  unsetenv("KAVRO_INSPECTOR_TIMING");
  EXPECT_EQ(Evaluated("timing.closePhoneTracker").text.rfind("maximum above 500.0 ms: ", 0), 0u);
}

// A per-frame slot's verdict from its figures, at each bound and one
// nanosecond each side: the 99th percentile's warning (250 us) and failure
// (1 ms) limits, judged from the hundredth call; the maximum against the
// frame period; the timing setting turning a failure, and nothing else,
// into a warning.
TEST(TimingChecks, PerFrameVerdictAtTheBounds) {
  using kavro::inspector::CheckStatus;
  constexpr double kPeriod = 11111111.0;
  const struct {
    uint64_t calls;
    int64_t p99_ns, max_ns;
    bool period_known, as_warning;
    CheckStatus status;
    const char* text;  // how the text begins
  } cases[] = {
      {100, 249999, 300000, true, false, CheckStatus::kPassed, "median"},
      {100, 250000, 300000, true, false, CheckStatus::kPassed, "median"},
      {100, 250001, 300000, true, false, CheckStatus::kWarned, "99th percentile above 250 us"},
      {100, 400000, 600000, true, false, CheckStatus::kWarned, "99th percentile above 250 us"},
      {100, 999999, 2000000, true, false, CheckStatus::kWarned, "99th percentile above 250 us"},
      {100, 1000000, 2000000, true, false, CheckStatus::kWarned, "99th percentile above 250 us"},
      {100, 1000001, 2000000, true, false, CheckStatus::kFailed, "99th percentile above 1 ms"},
      // Of 99 calls the 99th percentile is not judged, nor warned of.
      {99, 1000001, 2000000, true, false, CheckStatus::kPassed, "median"},
      {99, 400000, 600000, true, false, CheckStatus::kPassed, "median"},
      // The maximum: at the period it passes, past it it fails, even with
      // the 99th percentile in the warning band.
      {100, 100000, 11111111, true, false, CheckStatus::kPassed, "median"},
      {100, 100000, 11111112, true, false, CheckStatus::kFailed, "maximum above one frame period"},
      {100, 400000, 11111112, true, false, CheckStatus::kFailed, "maximum above one frame period"},
      {100, 100000, 11111112, false, false, CheckStatus::kPassed, "median"},
      // The setting: failures warn, the rest stays as it is.
      {100, 1000001, 2000000, true, true, CheckStatus::kWarned, "99th percentile above 1 ms"},
      {100, 100000, 11111112, true, true, CheckStatus::kWarned, "maximum above one frame period"},
      {100, 400000, 600000, true, true, CheckStatus::kWarned, "99th percentile above 250 us"},
      {100, 250000, 600000, true, true, CheckStatus::kPassed, "median"},
  };
  for (const auto& c : cases) {
    const kavro::inspector::CheckOutcome out = kavro::inspector::JudgePerFrameTiming(
        "timing.getHeadPose", {c.calls, 50000, c.p99_ns, c.max_ns}, c.period_known, kPeriod,
        c.as_warning);
    SCOPED_TRACE(testing::Message() << c.calls << " calls, p99 " << c.p99_ns << ", max " << c.max_ns
                                    << (c.as_warning ? ", as warning" : ""));
    EXPECT_EQ(out.name, "timing.getHeadPose");
    EXPECT_EQ(out.status, c.status) << out.text;
    EXPECT_EQ(out.text.rfind(c.text, 0), 0u) << out.text;
  }
  // The setting's values: note (as before the warning tier) and warn.
  for (const char* value : {"note", "warn", "fail", ""}) {
    setenv("KAVRO_INSPECTOR_TIMING", value, 1);
    EXPECT_EQ(kavro::inspector::TimingFailuresAsWarnings(),
              std::string(value) == "note" || std::string(value) == "warn")
        << value;
  }
  unsetenv("KAVRO_INSPECTOR_TIMING");
  EXPECT_FALSE(kavro::inspector::TimingFailuresAsWarnings());
}

// The per-answer checks' bounds, at them and one step each side: a text's
// terminator in its last byte, a configuration length equal to the
// capacity, the calibration file's terminator in its last byte, the unit
// length's tolerance. Counted as changes of the process's records.
TEST(ContractBoundaries, TextsConfigurationAndUnitLength) {
  kavro::inspector::Findings& found = kavro::inspector::Found();
  const auto failures_of = [&](int slot) { return found.answers[slot].failures(); };
  const auto fails = [&](int slot, const std::function<void()>& answer) {
    const uint64_t before = failures_of(slot);
    answer();
    return failures_of(slot) > before;
  };
  const int text = KAVRO_SLOT_getGlassSeed;
  char last_byte[8] = {'1', '2', '3', '4', '5', '6', '7', '\0'};
  char none[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  EXPECT_FALSE(fails(text, [&] { kavro::inspector::CheckTextAnswer(text, last_byte, 8, 7); }));
  EXPECT_TRUE(fails(text, [&] { kavro::inspector::CheckTextAnswer(text, none, 8, 8); }));

  const int config = KAVRO_SLOT_getConfigByName;
  using kavro::inspector::CheckConfigAnswer;
  EXPECT_FALSE(fails(config, [&] { CheckConfigAnswer("yy_ost", none, 8, 8); }));
  EXPECT_TRUE(fails(config, [&] { CheckConfigAnswer("yy_ost", none, 8, 9); }));
  EXPECT_FALSE(fails(config, [&] { CheckConfigAnswer("ag_calib", last_byte, 8, 8); }));
  EXPECT_TRUE(fails(config, [&] { CheckConfigAnswer("ag_calib", none, 8, 8); }));
  EXPECT_FALSE(fails(config, [&] { CheckConfigAnswer("ag_calib", none, 8, 0); }))
      << "no text: nothing handed on";

  const int pose = KAVRO_SLOT_getPhonePose;
  const RuntimePose untouched{{0, 0, 0, 0}, {0, 0, 0}};
  for (const auto& [w, bad] : {std::pair<float, bool>{1.0009f, false},
                               {1.0011f, true},
                               {0.9991f, false},
                               {0.9989f, true}}) {
    const RuntimePose answer{{0, 0, 0, w}, {0, 0, 0}};
    const int64_t t = 1;
    EXPECT_EQ(fails(pose, [&] { kavro::inspector::CheckPoseAnswer(pose, &t, untouched, answer); }),
              bad)
        << "w " << w;
  }
}

// The 99th percentile is judged from exactly 100 calls on.
TEST(TimingChecks, TheNinetyNinthPercentileFromExactlyAHundredCalls) {
  EnvironmentOfTheEchoRuntime();
  kavro::inspector::Findings& found = kavro::inspector::Found();
  for (int i = 0; i < 100; ++i)
    found.slot_time[KAVRO_SLOT_getTrackingHandPinchState].Add(2000000, 1);
  EXPECT_EQ(Evaluated("timing.getTrackingHandPinchState").status,
            kavro::inspector::CheckStatus::kFailed);
}

void BrightnessHandler(int32_t, void*) {}

// The state a check keeps per handler kind across a clear and a new
// registration: an event after the clear is noted, one after registering
// again is not.
TEST(HandlerState, ARegistrationAfterAClearStartsAfresh) {
  using kavro::tools::kBrightnessEvent;
  kavro::inspector::HandlerLog& log = kavro::inspector::Found().handlers[kBrightnessEvent];
  const KavroGlassBrightHandler wrapped =
      kavro::inspector::WrapBrightnessHandler(&BrightnessHandler);
  const uint64_t before = log.calls_after_clear.load();
  wrapped(10, nullptr);
  EXPECT_EQ(log.calls_after_clear.load(), before);
  kavro::inspector::NoteCleared(kBrightnessEvent, kavro::tools::BootTimeNs());
  wrapped(20, nullptr);
  EXPECT_EQ(log.calls_after_clear.load(), before + 1);
  kavro::inspector::WrapBrightnessHandler(&BrightnessHandler);
  wrapped(30, nullptr);
  EXPECT_EQ(log.calls_after_clear.load(), before + 1);
}

}  // namespace
