// The report of inspector_report.h, written from the findings as they stand.
#include "tools/inspector/report_writer.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tools/foundation/report_writing.h"
#include "tools/inspector/check_list.h"
#include "tools/inspector/findings.h"
#include "tools/inspector/inspected_runtime.h"
#include "tools/inspector/inspector_report.h"
#include "tools/inspector/recording_mode.h"
#include "tools/inspector/vsync_clock.h"

namespace kavro::inspector {
namespace {

// A field of RuntimeInfo: up to its terminator, or all of it without one.
std::string Field(const char* bytes, size_t size) {
  // memchr stays within size, so a field filled to its last byte is read without running past it.
  const void* end = std::memchr(bytes, '\0', size);
  return std::string(bytes, end != nullptr ? static_cast<const char*>(end) - bytes : size);
}

// Lines for answers the runtime has not given are left out, so a reader must not count on
// runtime.api_version, runtime.name or runtime.author being there.
void RuntimeSection(std::string* out) {
  if (InspectedLoadAttempted()) {
    const InspectedRuntime& runtime = Inspected();
    tools::AppendTextLine(out, "runtime.file", runtime.path);
    tools::AppendLine(out, "runtime.loaded %s", runtime.loaded ? "yes" : "no");
    if (!runtime.loaded) tools::AppendTextLine(out, "runtime.load_error", runtime.load_error);
  } else {
    tools::AppendLine(out, "runtime.loaded no");
    tools::AppendTextLine(out, "runtime.load_error", "no entry point was called yet");
  }
  Identity& identity = Found().identity;
  // Held to the end of the function, so the version, the names, the call figures and the slot
  // counts belong to the same state.
  std::lock_guard<std::mutex> lock(identity.mutex);
  if (identity.api_version_answered)
    tools::AppendLine(out, "runtime.api_version %d", identity.api_version);
  if (identity.runtime_info_answered) {
    const RuntimeInfo& info = identity.runtime_info;
    tools::AppendTextLine(out, "runtime.name", Field(info.name, sizeof(info.name)));
    tools::AppendTextLine(out, "runtime.author", Field(info.author, sizeof(info.author)));
  }
  tools::AppendLine(out, "runtime.environment_calls %d", identity.environment_calls);
  tools::AppendLine(out, "runtime.environment_call_ns %lld",
                    static_cast<long long>(identity.environment_call_ns));
  int filled = 0, reserved = 0;
  for (int i = 0; i < tools::kSlotCount; ++i) {
    if (!identity.filled[i]) continue;
    // Picks the counter by the slot's shape: with 3 ordinary slots and 1 reserved slot filled, the
    // lines say 3 and 1.
    ++(tools::kSlotShapes[i].reserved ? reserved : filled);
  }
  tools::AppendLine(out, "runtime.slots_filled %d", filled);
  tools::AppendLine(out, "runtime.reserved_filled %d", reserved);
}

// The timing line and, for a slot or handler that was called, its
// histogram line.
void TimingLines(std::string* out, const char* head, const std::string& histogram_head,
                 const CallStatistics& statistics) {
  std::vector<tools::HistogramBucket> histogram;
  const CallStatistics::Summary figures = statistics.Summarise(&histogram);
  tools::AppendTimingLine(out, head, figures);
  if (figures.calls > 0) tools::AppendHistogramLine(out, histogram_head.c_str(), histogram);
}

void TimingSection(std::string* out) {
  Findings& found = Found();
  bool filled[tools::kSlotCount];
  {
    // The flags are copied so that the lock is free again before the statistics are summarised and
    // the lines formatted.
    std::lock_guard<std::mutex> lock(found.identity.mutex);
    std::memcpy(filled, found.identity.filled, sizeof(filled));
  }
  for (int i = 0; i < tools::kSlotCount; ++i) {
    // Reserved slots are skipped but keep their index, so the printed slot numbers can have gaps.
    if (tools::kSlotShapes[i].reserved) continue;
    char head[96];
    // A head longer than 95 characters would be cut, not written past the buffer.
    std::snprintf(head, sizeof(head), "slot %d %s %s", i, tools::kSlotShapes[i].name,
                  filled[i] ? "filled" : "empty");
    TimingLines(out, head, std::string("slot_histogram ") + tools::kSlotShapes[i].name,
                found.slot_time[i]);
  }
  for (int kind = 0; kind < tools::kEventKinds; ++kind) {
    char head[64];
    std::snprintf(head, sizeof(head), "handler %s", tools::kHandlerNames[kind]);
    TimingLines(out, head, std::string("handler_histogram ") + tools::kHandlerNames[kind],
                found.handler_time[kind]);
  }
}

void FigureSection(std::string* out) {
  // Stamps that are not the boot clock's vsyncs give no rate of the display.
  const VsyncRate rate = MeasuredVsyncRate();
  // Both lines are left out unless the rate was measured; a clock check that only warns still lets
  // them through.
  if (rate.outcome == VsyncRate::Outcome::kMeasured &&
      JudgeVsyncClock(Found().vsync_clock, rate).status != CheckStatus::kFailed) {
    tools::AppendLine(out, "figure vsync_rate_hz %.3f", rate.rate_hz);
    tools::AppendLine(out, "figure vsync_period_ns %.0f", rate.period_ns);
  }
  const CameraLog& camera = Found().camera;
  const uint64_t frames = camera.frames.load(std::memory_order_relaxed);
  tools::AppendLine(out, "figure camera_frames %llu", static_cast<unsigned long long>(frames));
  const uint64_t intervals = camera.intervals.load(std::memory_order_relaxed);
  const int64_t sum_ns = camera.interval_sum_ns.load(std::memory_order_relaxed);
  // Guards the division below: 60 intervals that sum to 2,000,000,000 ns give 30.000. The two
  // loads are separate and relaxed, so while frames arrive they may come from slightly different
  // moments.
  if (intervals > 0 && sum_ns > 0) {
    tools::AppendLine(out, "figure camera_fps %.3f",
                      static_cast<double>(intervals) * 1e9 / static_cast<double>(sum_ns));
  }
}

// The checks are evaluated anew for each report and printed in the order they come.
void CheckSection(std::string* out) {
  for (const CheckOutcome& check : EvaluateChecks()) {
    tools::AppendCheck(out, check.name, StatusName(check.status), check.text, check.note);
  }
}

}  // namespace

// Each section reads its findings on its own, so calls that arrive meanwhile can show in a later
// section and not in an earlier one. The end line goes in last, so a text without it is
// incomplete.
std::string ComposeReport() {
  std::string out = std::string(tools::kInspectorReportHeader) + "\n";
  RuntimeSection(&out);
  AppendRecordingSection(&out);
  TimingSection(&out);
  FigureSection(&out);
  CheckSection(&out);
  out += std::string(tools::kReportEnd) + "\n";
  return out;
}

}  // namespace kavro::inspector

// Composes a new report at each call, so its length can differ between two calls while the session
// runs.
extern "C" size_t kavroInspectorReport(char* buffer, size_t capacity) {
  return kavro::tools::ExportReport(kavro::inspector::ComposeReport(), buffer, capacity);
}
