// The bounds the inspector's checks compare against, each exactly at it and
// one step to each side, and the state a check keeps per slot or per
// handler kind across a stop, a clear and a new start or registration. A
// process of its own: the findings are the process's, and these cases read
// them from a clean start.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tests/inspector/echo_environment.h"
#include "tools/inspector/check_list.h"
#include "tools/inspector/contract_checks.h"
#include "tools/inspector/event_timing.h"
#include "tools/inspector/findings.h"
#include "tools/inspector/inspector_report.h"
#include "tools/inspector/vsync_clock.h"
#include "tools/inspector/vsync_rate.h"

namespace {

using kavro::inspector::CheckOutcome;
using kavro::inspector::CheckStatus;
using kavro::inspector::Found;
using kavro::inspector::MeasureVsyncRate;
using kavro::inspector::VsyncRate;

std::string Status(const CheckOutcome& out) { return kavro::inspector::StatusName(out.status); }

using inspector_test::EnvironmentOfTheEchoRuntime;
using inspector_test::Evaluated;

// n steps of `step` ns, asked every call_gap ns.
VsyncRate Measured(int64_t step, int n, int64_t call_gap) {
  return MeasureVsyncRate(std::vector<int64_t>(n, step), std::vector<int64_t>(n, call_gap));
}

// vsync.rate takes 30 to 240 Hz, both included: in Hz as it compares them,
// and in whole nanoseconds of a period as stamps give them.
TEST(VsyncRateBounds, ThirtyAndTwoHundredFortyHertzAtAndOneStepEachSide) {
  const struct {
    double hz;
    const char* status;
  } rates[] = {
      {30.0, "passed"},
      {std::nextafter(30.0, 0.0), "failed"},
      {std::nextafter(30.0, 100.0), "passed"},
      {240.0, "passed"},
      {std::nextafter(240.0, 1000.0), "failed"},
      {std::nextafter(240.0, 0.0), "passed"},
  };
  for (const auto& r : rates) {
    VsyncRate rate;
    rate.outcome = VsyncRate::Outcome::kMeasured;
    rate.rate_hz = r.hz;
    rate.period_ns = 1e9 / r.hz;
    const CheckOutcome out = kavro::inspector::JudgeVsyncRate(rate);
    EXPECT_EQ(Status(out), r.status) << r.hz << " Hz: " << out.text;
    EXPECT_EQ(out.text.find("outside 30 to 240 Hz") != std::string::npos,
              std::string(r.status) == "failed")
        << out.text;
  }
  // Periods of whole nanoseconds, asked four times a period: 33333333 ns is
  // just above 30 Hz, 33333334 ns just below; 4166667 ns just below 240 Hz,
  // 4166666 ns just above.
  const struct {
    int64_t period;
    const char* status;
  } periods[] = {
      {33333333, "passed"},
      {33333334, "failed"},
      {4166667, "passed"},
      {4166666, "failed"},
  };
  for (const auto& p : periods) {
    const VsyncRate rate = Measured(p.period, 40, p.period / 4);
    ASSERT_EQ(rate.outcome, VsyncRate::Outcome::kMeasured) << p.period;
    EXPECT_EQ(rate.period_ns, static_cast<double>(p.period));
    EXPECT_EQ(Status(kavro::inspector::JudgeVsyncRate(rate)), p.status) << p.period << " ns";
  }
}

// The clock check takes the rate's period for its lag bound only within 30
// to 240 Hz, both included; past either end it takes 30 Hz's, the longest.
TEST(VsyncRateBounds, TheClockChecksPeriodWithinTheRangeIncluded) {
  constexpr int64_t kCall = 9000000000;
  const struct {
    double hz;
    int64_t lag;
    const char* status;
    const char* text;
  } cases[] = {
      // Three periods of 240 Hz are 12.5 ms.
      {240.0, 12600000, "failed", "(12.500 ms, of the 240.00 Hz its steps show)"},
      {std::nextafter(240.0, 1000.0), 12600000, "passed", "none more than three periods (100"},
      {30.0, 100000001, "failed", "of the 30.00 Hz its steps show"},
      {std::nextafter(30.0, 0.0), 100000001, "failed", "of 30 Hz, the slowest rate allowed"},
  };
  for (const auto& c : cases) {
    VsyncRate rate;
    rate.outcome = VsyncRate::Outcome::kMeasured;
    rate.rate_hz = c.hz;
    rate.period_ns = 1e9 / c.hz;
    kavro::inspector::VsyncClockLog log;
    kavro::inspector::NoteVsyncClock(&log, kCall - c.lag, kCall, kCall + 1000);
    kavro::inspector::NoteVsyncClock(&log, kCall + 5000000 - c.lag, kCall + 5000000,
                                     kCall + 5001000);
    const CheckOutcome out = kavro::inspector::JudgeVsyncClock(log, rate);
    EXPECT_EQ(Status(out), c.status) << c.hz << " Hz: " << out.text;
    EXPECT_NE(out.text.find(c.text), std::string::npos) << c.hz << " Hz: " << out.text;
  }
}

// The measurement's own limits: a step fits a period within 5% of it; the
// period is taken when 90% of the steps fit; a rate below 30 Hz asked about
// once a period or less (a median call gap above half a period) may be an
// alias and is not judged.
TEST(VsyncRateBounds, FitToleranceShareAndTheAliasGap) {
  constexpr int64_t kPeriod = 11111111;  // 90 Hz; 5% of it is 555555.55 ns
  auto with = [&](int exact, std::vector<int64_t> others) {
    std::vector<int64_t> steps(exact, kPeriod);
    steps.insert(steps.end(), others.begin(), others.end());
    return MeasureVsyncRate(steps, std::vector<int64_t>(steps.size(), kPeriod));
  };
  EXPECT_EQ(with(19, {kPeriod + 555555}).steps_fit, 20u) << "within 5%";
  EXPECT_EQ(with(19, {kPeriod + 555556}).steps_fit, 19u) << "past 5%";
  EXPECT_EQ(with(19, {kPeriod - 555555}).steps_fit, 20u);
  EXPECT_EQ(with(19, {kPeriod - 555556}).steps_fit, 19u);
  // Off-grid steps of 1.3 periods fit no divisor's period either.
  const int64_t off = kPeriod * 13 / 10;
  const VsyncRate nine_tenths = with(18, {off, off});
  EXPECT_EQ(nine_tenths.outcome, VsyncRate::Outcome::kMeasured) << "18 of 20 fit: 90%";
  EXPECT_NEAR(nine_tenths.rate_hz, 90.0, 1e-6);
  EXPECT_EQ(Status(kavro::inspector::JudgeVsyncRate(nine_tenths)), "passed");
  const VsyncRate fewer = with(17, {off, off, off});
  EXPECT_EQ(fewer.outcome, VsyncRate::Outcome::kIrregular) << "17 of 20 fit: 85%";
  EXPECT_EQ(Status(kavro::inspector::JudgeVsyncRate(fewer)), "failed");

  // 20 Hz stamps: asked every half period they are a measured (and failed)
  // rate; asked a nanosecond more seldom, they may be an alias.
  const VsyncRate half = Measured(50000000, 20, 25000000);
  EXPECT_EQ(half.outcome, VsyncRate::Outcome::kMeasured);
  EXPECT_EQ(Status(kavro::inspector::JudgeVsyncRate(half)), "failed");
  const VsyncRate seldom = Measured(50000000, 20, 25000001);
  EXPECT_EQ(seldom.outcome, VsyncRate::Outcome::kTooSeldom);
  EXPECT_EQ(Status(kavro::inspector::JudgeVsyncRate(seldom)), "not_applicable");
  // At 30 Hz the alias rule does not apply, however seldom it is asked.
  EXPECT_EQ(Measured(33333333, 20, 33333333).outcome, VsyncRate::Outcome::kMeasured);
}

// The first event's bound with the stream's own period: a rotation stream
// at 200 Hz gets 400 ms plus two 5 ms steps, the camera at 30 fps 1 s plus
// two frame periods. At the bound it passes, a nanosecond later it fails;
// each start's wait counts, the longest one is the verdict.
TEST(FirstEventBounds, WithTheStreamsPeriodAtAndOneNanosecondPast) {
  using kavro::inspector::NoteStreamEvent;
  using kavro::inspector::NoteStreamStart;
  const struct {
    kavro::tools::EventKind kind;
    int64_t step;
    const char* check;
    const char* failure;
  } streams[] = {
      {kavro::tools::kRotationEvent, 5000000, "events.first_sample",
       "a first rotation sample came 410.0 ms after its registration at 20000000000, past the "
       "bound of 410.0 ms"},
      {kavro::tools::kCameraEvent, 33333333, "camera.first_frame",
       "a first camera frame came 1066.7 ms after the preview's start at 20000000000, past the "
       "bound of 1066.7 ms"},
  };
  for (const auto& s : streams) {
    SCOPED_TRACE(s.check);
    const int64_t bound = kavro::inspector::FirstEventBoundNs(s.kind, s.step);
    EXPECT_EQ(bound, (s.kind == kavro::tools::kCameraEvent ? 1000000000 : 400000000) + 2 * s.step);
    // Each start's events: the first after `wait`, then nine a period apart.
    auto start = [&](int64_t at, int64_t wait) {
      NoteStreamStart(s.kind, at);
      for (int i = 0; i < 10; ++i) NoteStreamEvent(s.kind, at + wait + i * s.step);
    };
    start(10000000000, bound);
    const auto judge = [&] {
      return s.kind == kavro::tools::kCameraEvent ? kavro::inspector::JudgeFirstFrames()
                                                  : kavro::inspector::JudgeFirstSamples();
    };
    CheckOutcome out = judge();
    EXPECT_EQ(Status(out), "passed") << out.text;
    start(20000000000, bound + 1);
    out = judge();
    EXPECT_EQ(Status(out), "failed") << out.text;
    EXPECT_NE(out.text.find(s.failure), std::string::npos) << out.text;
    // A quicker start afterwards does not clear the late one.
    start(30000000000, s.step);
    EXPECT_EQ(Status(judge()), "failed");
  }
}

// A start after which nothing came is not judged: the wait runs from the
// latest start.
TEST(FirstEventBounds, AStartWithoutAnEventIsNotJudged) {
  using kavro::tools::kSensorEvent;
  kavro::inspector::NoteStreamStart(kSensorEvent, 1000000000);
  kavro::inspector::NoteStreamStart(kSensorEvent, 10000000000);
  kavro::inspector::NoteStreamEvent(kSensorEvent, 10400000000);
  EXPECT_EQ(Found().streams[kSensorEvent].latest_first_ns.load(), 400000000);
  // The rotation stream's late start above fails the check; the sensor
  // stream is no part of the failure.
  const CheckOutcome out = kavro::inspector::JudgeFirstSamples();
  if (out.status == CheckStatus::kFailed) {
    EXPECT_EQ(out.text.find("sensor sample"), std::string::npos) << out.text;
  }
}

// The per-answer bounds not tried elsewhere: the runtime's name and author
// terminated in their last byte of 64, a vsync stamp equal to the one
// before it, a text's length equal to the text.
TEST(AnswerBounds, RuntimeInfoVsyncOrderAndTextLength) {
  EnvironmentOfTheEchoRuntime();
  kavro::inspector::Findings& found = Found();
  {
    std::lock_guard<std::mutex> lock(found.identity.mutex);
    found.identity.runtime_info_answered = true;
    std::memset(found.identity.runtime_info.name, 'N', 63);
    found.identity.runtime_info.name[63] = '\0';
    std::memset(found.identity.runtime_info.author, 'A', 63);
    found.identity.runtime_info.author[63] = '\0';
  }
  EXPECT_EQ(Status(Evaluated("runtime_info")), "passed");
  {
    std::lock_guard<std::mutex> lock(found.identity.mutex);
    found.identity.runtime_info.author[63] = 'A';
  }
  const CheckOutcome author = Evaluated("runtime_info");
  EXPECT_EQ(Status(author), "failed");
  EXPECT_EQ(author.text.rfind("the author has no terminator within its 64 bytes", 0), 0u)
      << author.text;

  kavro::inspector::NoteVsyncAnswer(7000000000, 7000000100);
  kavro::inspector::NoteVsyncAnswer(7000000000, 7000000200);
  EXPECT_EQ(found.vsync_order.failures(), 0u) << "the same stamp again";
  // Answered again 200 ns after it, the stamp was the latest vsync that
  // long: its age, not the 100 ns since the first call that saw it.
  EXPECT_EQ(found.vsync.longest_hold_ns.load(), 200);
  kavro::inspector::NoteVsyncAnswer(6999999999, 7000000300);
  EXPECT_EQ(found.vsync_order.failures(), 1u) << "a nanosecond back";

  const int slot = KAVRO_SLOT_getGlassTypeId;
  const char text[8] = {'a', 'b', 'c', '\0', 'x', 'x', 'x', 'x'};
  kavro::inspector::CheckTextAnswer(slot, text, 8, 3);
  EXPECT_EQ(found.answers[slot].notes(), 0u);
  kavro::inspector::CheckTextAnswer(slot, text, 8, 4);
  kavro::inspector::CheckTextAnswer(slot, text, 8, 2);
  EXPECT_EQ(found.answers[slot].notes(), 2u);
  EXPECT_EQ(found.answers[slot].failures(), 0u);
}

// The lifecycle slots' levels not tried elsewhere: the preview's start and
// stop (200 ms, 1 s) and the registrations and clears (10 ms, 100 ms). At a
// level the check is as below it; a nanosecond past it, one step worse.
TEST(LifecycleBounds, PreviewAndRegistrationLevelsAtAndOneNanosecondPast) {
  EnvironmentOfTheEchoRuntime();
  kavro::inspector::Findings& found = Found();
  const struct {
    int slot;
    const char* check;
    int64_t max_ns;
    const char* status;
  } cases[] = {
      // The maximum only grows: each slot's rows go up.
      {KAVRO_SLOT_startCameraPreview, "timing.startCameraPreview", 200000000, "passed"},
      {KAVRO_SLOT_startCameraPreview, "timing.startCameraPreview", 200000001, "warned"},
      {KAVRO_SLOT_stopCameraPreview, "timing.stopCameraPreview", 1000000000, "warned"},
      {KAVRO_SLOT_stopCameraPreview, "timing.stopCameraPreview", 1000000001, "failed"},
      {KAVRO_SLOT_setOnUsbStatusUpdate, "timing.setOnUsbStatusUpdate", 10000000, "passed"},
      {KAVRO_SLOT_setOnUsbStatusUpdate, "timing.setOnUsbStatusUpdate", 10000001, "warned"},
      {KAVRO_SLOT_clearOnSensorUpdate, "timing.clearOnSensorUpdate", 100000000, "warned"},
      {KAVRO_SLOT_clearOnSensorUpdate, "timing.clearOnSensorUpdate", 100000001, "failed"},
  };
  for (const auto& c : cases) {
    found.slot_time[c.slot].Add(c.max_ns, 1);
    const CheckOutcome out = Evaluated(c.check);
    EXPECT_EQ(Status(out), c.status) << c.check << " at " << c.max_ns << ": " << out.text;
  }
}

// The preview's state across a stop and a new start: a frame after the stop
// fails, one after the next start does not, and no frame interval spans
// the two previews.
TEST(SlotState, APreviewStartedAgainAfterItsStop) {
  using kavro::inspector::CheckCameraFrame;
  kavro::inspector::Findings& found = Found();
  const uint64_t failures = found.camera_preview.failures();
  const uint64_t intervals = found.camera.intervals.load();
  kavro::inspector::NotePreviewStarting();
  CheckCameraFrame(4608, 64, 48, 1000000000);
  CheckCameraFrame(4608, 64, 48, 1033333333);
  EXPECT_EQ(found.camera.intervals.load(), intervals + 1);
  kavro::inspector::NotePreviewStopped(1040000000);
  CheckCameraFrame(4608, 64, 48, 1066666666);
  EXPECT_EQ(found.camera_preview.failures(), failures + 1) << "a frame after the stop";
  kavro::inspector::NotePreviewStarting();
  CheckCameraFrame(4608, 64, 48, 5000000000);
  EXPECT_EQ(found.camera_preview.failures(), failures + 1) << "a frame of the new preview";
  EXPECT_EQ(found.camera.intervals.load(), intervals + 1) << "no interval across the previews";
  CheckCameraFrame(4608, 64, 48, 5033333333);
  EXPECT_EQ(found.camera.intervals.load(), intervals + 2);
}

// A frame's dimensions are judged against the latest answer of
// getPreviewDimen, not the first.
TEST(SlotState, TheDimensionsAreTheLatestAnswers) {
  kavro::inspector::Findings& found = Found();
  const uint64_t failures = found.camera_dimensions.failures();
  kavro::inspector::NotePreviewDimen(64, 48);
  kavro::inspector::NotePreviewDimen(32, 24);
  kavro::inspector::CheckCameraFrame(1152, 32, 24, 8000000000);
  EXPECT_EQ(found.camera_dimensions.failures(), failures);
  kavro::inspector::CheckCameraFrame(4608, 64, 48, 8033333333);
  EXPECT_EQ(found.camera_dimensions.failures(), failures + 1);
}

// A frame holds exactly its NV21 size: a byte less or more fails.
TEST(SlotState, TheFrameSizeExactly) {
  kavro::inspector::Findings& found = Found();
  const uint64_t failures = found.camera_frame_size.failures();
  kavro::inspector::CheckCameraFrame(4608, 64, 48, 9000000000);
  EXPECT_EQ(found.camera_frame_size.failures(), failures);
  kavro::inspector::CheckCameraFrame(4607, 64, 48, 9033333333);
  kavro::inspector::CheckCameraFrame(4609, 64, 48, 9066666666);
  EXPECT_EQ(found.camera_frame_size.failures(), failures + 2);
}

// The registering thread is the latest registration's: a handler called on
// the thread that registered it before is no longer noted.
TEST(HandlerKindState, TheRegisteringThreadIsTheLatestRegistrations) {
  using kavro::tools::kUsbEvent;
  kavro::inspector::HandlerLog& log = Found().handlers[kUsbEvent];
  const uint64_t before = log.calls_on_registering_thread.load();
  kavro::inspector::NoteRegistration(kUsbEvent, 101);
  kavro::inspector::CheckHandlerCall(kUsbEvent, 101, 1000);
  EXPECT_EQ(log.calls_on_registering_thread.load(), before + 1);
  kavro::inspector::NoteRegistration(kUsbEvent, 202);
  kavro::inspector::CheckHandlerCall(kUsbEvent, 101, 2000);
  EXPECT_EQ(log.calls_on_registering_thread.load(), before + 1);
  kavro::inspector::CheckHandlerCall(kUsbEvent, 202, 3000);
  EXPECT_EQ(log.calls_on_registering_thread.load(), before + 2);
  // A clear, then a registration: calls after it are no calls after a clear.
  const uint64_t after_clear = log.calls_after_clear.load();
  kavro::inspector::NoteCleared(kUsbEvent, 4000);
  kavro::inspector::CheckHandlerCall(kUsbEvent, 303, 5000);
  EXPECT_EQ(log.calls_after_clear.load(), after_clear + 1);
  kavro::inspector::NoteRegistration(kUsbEvent, 404);
  kavro::inspector::CheckHandlerCall(kUsbEvent, 303, 6000);
  EXPECT_EQ(log.calls_after_clear.load(), after_clear + 1);
}

}  // namespace
