/*
 * Turns what the inspector recorded during a run into a list of named outcomes with a status, a
 * text and sometimes a note. EvaluateChecks copies the identity data and measures the vsync rate
 * once, then hands both to the individual checks so that they judge the same evidence. A check
 * generally starts as not applicable and moves to passed, warned or failed only when there is
 * something to judge. Most of the evidence is read from the shared Findings, which this code reads
 * but does not reset.
 */
#include "tools/inspector/check_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tools/foundation/elf_symbols.h"
#include "tools/foundation/report_writing.h"
#include "tools/foundation/slot_model.h"
#include "tools/foundation/text_escape.h"
#include "tools/inspector/event_timing.h"
#include "tools/inspector/findings.h"
#include "tools/inspector/guarded_buffers.h"
#include "tools/inspector/inspected_runtime.h"
#include "tools/inspector/java_state.h"
#include "tools/inspector/lifecycle_bounds.h"
#include "tools/inspector/vsync_clock.h"

namespace kavro::inspector {
namespace {

// A count of occurrences for people: "once", "3 times".
std::string Times(uint64_t n) {
  return n == 1 ? std::string("once")
                : tools::Format("%llu times", static_cast<unsigned long long>(n));
}

// A duration for people: ns, us or ms.
std::string Duration(int64_t ns) {
  // The unit changes at 10000 ns, not 1000, to keep short times exact: 9999 prints as "9999 ns",
  // 10000 as "10.0 us" and 1000000 as "1.0 ms".
  if (ns < 10000) return tools::Format("%lld ns", static_cast<long long>(ns));
  if (ns < 1000000) return tools::Format("%.1f us", static_cast<double>(ns) * 1e-3);
  return tools::Format("%.1f ms", static_cast<double>(ns) * 1e-6);
}

// A plain copy of the identity findings, so that the checks can read them without holding the
// mutex.
struct Identified {
  bool environment_called;
  bool filled[tools::kSlotCount];
  bool runtime_info_answered;
  RuntimeInfo runtime_info;
};

// Takes everything under one lock, so the slot table and the runtime info in the copy belong to
// the same moment. The arrays are copied by value; nothing in the result points back into the
// shared record.
Identified Identify() {
  Identity& identity = Found().identity;
  std::lock_guard<std::mutex> lock(identity.mutex);
  Identified id{};
  id.environment_called = identity.environment_calls > 0;
  std::memcpy(id.filled, identity.filled, sizeof(id.filled));
  id.runtime_info_answered = identity.runtime_info_answered;
  id.runtime_info = identity.runtime_info;
  return id;
}

CheckOutcome EntryPoints() {
  CheckOutcome out{"entry_points", CheckStatus::kNotApplicable, "no entry point was called", ""};
  if (!InspectedLoadAttempted()) return out;
  const InspectedRuntime& runtime = Inspected();
  // Failed is the assumption from here on: a load error and an unresolved name both leave with it,
  // and only an empty text from the resolver check turns it into passed.
  out.status = CheckStatus::kFailed;
  if (!runtime.loaded) {
    out.text = "cannot load " + runtime.path + ": " + runtime.load_error;
    return out;
  }
  // Matched by index with kEntryPointNames and the mangled forms, so the order here must stay
  // theirs; swapping two entries would blame the wrong function.
  const bool resolved[kEntryPointCount] = {runtime.get_api_version != nullptr,
                                           runtime.get_runtime_info != nullptr,
                                           runtime.get_environment != nullptr};
  out.text = tools::UnresolvedEntryPointsText(kEntryPointNames, resolved, runtime.mangled_forms,
                                              kEntryPointCount);
  if (out.text.empty()) {
    out.status = CheckStatus::kPassed;
    out.text = "getKavroXRAPIVersion, getKavroXRRuntimeInfo and getKavroXREnvironment2 resolve";
  }
  return out;
}

CheckOutcome RuntimeInfoCheck(const Identified& id) {
  CheckOutcome out{"runtime_info", CheckStatus::kNotApplicable, "", ""};
  // The order matters: Inspected() is consulted only once a load has been attempted.
  if (!InspectedLoadAttempted() || Inspected().get_runtime_info == nullptr) {
    out.text = "no getKavroXRRuntimeInfo";
    return out;
  }
  if (!id.runtime_info_answered) {
    out.text = "getKavroXRRuntimeInfo was never called";
    return out;
  }
  const struct {
    const char* field;
    const char* bytes;
  } fields[] = {{"name", id.runtime_info.name}, {"author", id.runtime_info.author}};
  for (const auto& f : fields) {
    // The search is bounded to the 64 bytes of the field, because the very fault looked for is a
    // missing terminator; strlen could run past the array. The failure text below passes the
    // length to Escaped for the same reason.
    if (std::memchr(f.bytes, '\0', 64) != nullptr) continue;
    out.status = CheckStatus::kFailed;
    // Both fields can fail, and then their texts are joined in one outcome.
    if (!out.text.empty()) out.text += "; ";
    out.text += tools::Format("the %s has no terminator within its 64 bytes: \"%s\"", f.field,
                              tools::Escaped(f.bytes, 64).c_str());
  }
  if (out.status != CheckStatus::kFailed) {
    out.status = CheckStatus::kPassed;
    out.text = "name and author terminated within their 64 bytes";
  }
  return out;
}

// Counts the filled per-frame slots and names the empty ones in the note. An empty slot does not
// fail the check: once an environment call was made, the status is passed whatever the count.
CheckOutcome PerFrameSlots(const Identified& id) {
  CheckOutcome out{"per_frame_slots", CheckStatus::kNotApplicable, "no environment call", ""};
  if (!id.environment_called) return out;
  out.status = CheckStatus::kPassed;
  int filled = 0;
  for (int slot : tools::kPerFrameSlots) {
    if (id.filled[slot]) {
      ++filled;
      continue;
    }
    // The first empty slot brings the heading and later ones a comma, giving for example "empty:
    // a, b".
    out.note += out.note.empty() ? "empty: " : ", ";
    out.note += tools::kSlotShapes[slot].name;
  }
  out.text =
      tools::Format("%d of %zu per-frame slots filled", filled, std::size(tools::kPerFrameSlots));
  return out;
}

CheckOutcome Timing(int slot, const Identified& id, const VsyncRate& rate) {
  CheckOutcome out{std::string("timing.") + tools::kSlotShapes[slot].name,
                   CheckStatus::kNotApplicable, "slot not filled", ""};
  if (!id.filled[slot]) return out;
  const CallStatistics::Summary s = Found().slot_time[slot].Summarise();
  if (s.calls == 0) {
    out.text = "never called";
    return out;
  }
  // The period counts as known only for a measured rate. With any other outcome the maximum is
  // left unjudged, rather than compared with a period that may be a multiple of the true one or no
  // period at all.
  return JudgePerFrameTiming(out.name, {s.calls, s.median_ns, s.p99_ns, s.max_ns},
                             rate.outcome == VsyncRate::Outcome::kMeasured, rate.period_ns,
                             TimingFailuresAsWarnings());
}

// A lifecycle slot: its maximum against its warning and failure levels.
CheckOutcome LifecycleTiming(const LifecycleBound& bound, const Identified& id) {
  CheckOutcome out{std::string("timing.") + tools::kSlotShapes[bound.slot].name,
                   CheckStatus::kNotApplicable, "slot not filled", ""};
  if (!id.filled[bound.slot]) return out;
  const CallStatistics::Summary s = Found().slot_time[bound.slot].Summarise();
  if (s.calls == 0) {
    out.text = "never called";
    return out;
  }
  const std::string figures = tools::Format(
      "maximum %s over %llu calls (warning above %s, failure above "
      "%s)",
      Duration(s.max_ns).c_str(), static_cast<unsigned long long>(s.calls),
      Duration(bound.warning_ns).c_str(), Duration(bound.failure_ns).c_str());
  out.status = CheckStatus::kPassed;
  out.text = figures;
  // Failure is tested before warning, because a maximum beyond the failure level is normally
  // beyond the warning level too and would otherwise be reported as the milder one. Both
  // comparisons are strict, so a maximum exactly at a level does not exceed it.
  if (s.max_ns > bound.failure_ns) {
    out.status = CheckStatus::kFailed;
    out.text = "maximum above " + Duration(bound.failure_ns) + ": " + figures;
  } else if (s.max_ns > bound.warning_ns) {
    out.status = CheckStatus::kWarned;
    out.text = "maximum above the warning level of " + Duration(bound.warning_ns) + ": " + figures;
  }
  // Judged whatever KAVRO_INSPECTOR_TIMING says: the levels lie far above
  // what a preempted call on a busy machine takes.
  return out;
}

// A check of every answer of one slot, from its record.
CheckOutcome Answers(const std::string& name, int slot, const CheckRecord& record,
                     const Identified& id, const char* never) {
  CheckOutcome out{name, CheckStatus::kNotApplicable, "slot not filled", ""};
  // Filled in before the early returns below, so that notes reach the report even when the check
  // turns out not applicable.
  if (record.notes() > 0) {
    out.note = Times(record.notes()) + "; first: " + record.first_note();
  }
  // A negative slot means the record belongs to no slot. The test must come first, since it keeps
  // id.filled from being indexed with -1; the one two lines down does the same for slot_time.
  if (slot >= 0 && !id.filled[slot]) return out;
  if (record.examined() == 0) {
    // Tells two silences apart: a slot that was called but gave nothing to examine gets the
    // caller's explanation in never, while one without calls is simply "never called".
    const bool called = slot < 0 || Found().slot_time[slot].Summarise().calls > 0;
    out.text = called ? never : "never called";
    return out;
  }
  if (record.failures() > 0) {
    out.status = CheckStatus::kFailed;
    out.text = tools::Format("%llu of %llu answers; first: ",
                             static_cast<unsigned long long>(record.failures()),
                             static_cast<unsigned long long>(record.examined())) +
               record.first_failure();
  } else {
    out.status = CheckStatus::kPassed;
    out.text = tools::Format("%llu answer%s", static_cast<unsigned long long>(record.examined()),
                             record.examined() == 1 ? "" : "s");
  }
  return out;
}

CheckOutcome VsyncRateCheck(const Identified& id, const VsyncRate& rate) {
  if (!id.filled[KAVRO_SLOT_getVsyncData])
    return CheckOutcome{"vsync.rate", CheckStatus::kNotApplicable, "slot not filled", ""};
  return JudgeVsyncRate(rate);
}

// Judges a camera record through Answers without tying it to a slot: the -1 skips the slot tests
// there, so the blank Identified is never looked at. The frame count is tested first, which means
// that never is used when frames did arrive but none could be examined.
CheckOutcome Camera(const char* name, const CheckRecord& record, const char* never) {
  CheckOutcome out{name, CheckStatus::kNotApplicable, "no camera frame", ""};
  if (Found().camera.frames.load(std::memory_order_relaxed) == 0) return out;
  Identified none{};
  return Answers(name, -1, record, none, never);
}

CheckOutcome EventThreads() {
  Findings& found = Found();
  CheckOutcome out{"events.threads", CheckStatus::kNotApplicable, "no handler call", ""};
  const uint64_t calls = found.event_threads.examined();
  if (calls == 0) return out;
  out.status = CheckStatus::kPassed;
  out.text = tools::Format("%llu handler calls", static_cast<unsigned long long>(calls));
  for (int kind = 0; kind < tools::kEventKinds; ++kind) {
    // Calls on the registering thread are only noted. The status stays passed, whichever thread
    // the handlers ran on.
    const uint64_t same =
        found.handlers[kind].calls_on_registering_thread.load(std::memory_order_relaxed);
    if (same == 0) continue;
    if (!out.note.empty()) out.note += "; ";
    out.note += tools::Format("%s ran %s on the thread that registered it",
                              tools::kHandlerNames[kind], Times(same).c_str());
  }
  return out;
}

CheckOutcome EventsAfterClear() {
  Findings& found = Found();
  CheckOutcome out{"events.after_clear", CheckStatus::kNotApplicable, "no clear slot returned", ""};
  bool cleared = false;
  for (int kind = 0; kind < tools::kEventKinds; ++kind) {
    HandlerLog& log = found.handlers[kind];
    // Zero stands for a clear slot that has not returned, so such a handler neither counts as
    // cleared nor adds its calls.
    if (log.cleared_at_ns.load(std::memory_order_relaxed) == 0) continue;
    cleared = true;
    const uint64_t after = log.calls_after_clear.load(std::memory_order_relaxed);
    if (after == 0) continue;
    if (!out.note.empty()) out.note += "; ";
    out.note += tools::Format("%s ran %s after its clear slot returned", tools::kHandlerNames[kind],
                              Times(after).c_str());
  }
  if (!cleared) return out;
  // The note doubles as the record of late calls: still empty here means that no cleared handler
  // ran again.
  if (out.note.empty()) {
    out.status = CheckStatus::kPassed;
    out.text = "no handler called after its clear slot returned";
    return out;
  }
  // The library tolerates it, the app may not: a handler it unregistered
  // still runs.
  out.status = CheckStatus::kWarned;
  out.text =
      out.note + " (tolerated by the library); first: " + found.events_after_clear.first_note();
  // Its content has just moved into the text; leaving it would print the same list twice.
  out.note.clear();
  return out;
}

}  // namespace

// Judges the figures of one per-frame slot by the first rule that applies: 99th percentile over
// its limit, maximum over one frame period, 99th percentile over its warning level. With enough
// calls, a 99th percentile of 300 us and a maximum of 15 ms at a period of 13.9 ms, the outcome is
// a failure for the maximum and not a warning for the percentile. Working on passed-in figures
// alone, it needs no recorded findings.
CheckOutcome JudgePerFrameTiming(const std::string& name, const TimingFigures& s, bool period_known,
                                 double period_ns, bool timing_as_warning) {
  CheckOutcome out{name, CheckStatus::kPassed, "", ""};
  const std::string figures =
      tools::Format("median %s, 99th percentile %s, maximum %s over %llu calls",
                    Duration(s.median_ns).c_str(), Duration(s.p99_ns).c_str(),
                    Duration(s.max_ns).c_str(), static_cast<unsigned long long>(s.calls));
  const bool p99_judged = s.calls >= kFewestCallsForP99;
  if (p99_judged && s.p99_ns > kPerFrameP99LimitNs) {
    out.status = CheckStatus::kFailed;
    // The limit is spelled out in the text here and in the 250 us warning below, so a change of
    // either constant needs its text changed too.
    out.text = "99th percentile above 1 ms: " + figures;
  } else if (period_known && static_cast<double>(s.max_ns) > period_ns) {
    out.status = CheckStatus::kFailed;
    // Below the maximum, so within an int64.
    out.text = "maximum above one frame period (" + Duration(static_cast<int64_t>(period_ns)) +
               "): " + figures;
  } else if (p99_judged && s.p99_ns > kPerFrameP99WarningNs) {
    out.status = CheckStatus::kWarned;
    out.text = "99th percentile above 250 us: " + figures;
  } else {
    out.text = figures;
  }
  // The notes say which rules could not be applied. They are left out of a failure, which already
  // stands on a rule that could.
  if (out.status != CheckStatus::kFailed && !period_known)
    out.note = "no vsync rate measured: the maximum is not judged";
  if (out.status != CheckStatus::kFailed && !p99_judged) {
    if (!out.note.empty()) out.note += "; ";
    out.note += tools::Format("fewer than %llu calls: the 99th percentile is not judged",
                              static_cast<unsigned long long>(kFewestCallsForP99));
  }
  // Comes last, so a failure lowered to a warning keeps its failure text and gains no notes about
  // unjudged figures.
  if (out.status == CheckStatus::kFailed && timing_as_warning) {
    out.status = CheckStatus::kWarned;
    out.text += std::string(" (a warning: ") + kTimingSettingVariable + " is set)";
  }
  return out;
}

// Translates the outcome of the rate measurement into a check. Too few steps and too seldom asked
// both stay not applicable, because they show a lack of evidence and not a wrong rate; only
// irregular steps or a measured rate out of range fail.
CheckOutcome JudgeVsyncRate(const VsyncRate& rate) {
  CheckOutcome out{"vsync.rate", CheckStatus::kNotApplicable, "", ""};
  switch (rate.outcome) {
    case VsyncRate::Outcome::kTooFew:
      out.text = tools::Format("%zu steps between increasing stamps; %zu needed", rate.steps,
                               kFewestVsyncSteps);
      break;
    case VsyncRate::Outcome::kIrregular:
      out.status = CheckStatus::kFailed;
      out.text = tools::Format("the %zu steps between stamps are no whole multiples of one period",
                               rate.steps);
      break;
    case VsyncRate::Outcome::kTooSeldom:
      out.text = tools::Format(
          "the stamps moved by %.3f ms (%.2f Hz) or multiples, asked only every %.3f ms: too "
          "seldom to tell that rate from a multiple of it",
          rate.period_ns * 1e-6, rate.rate_hz, rate.median_call_gap_ns * 1e-6);
      break;
    case VsyncRate::Outcome::kMeasured: {
      // Both ends belong to the range. The failure text states it as 30 to 240 Hz in words, so it
      // has to follow the two constants.
      const bool in_range =
          rate.rate_hz >= kLowestVsyncRateHz && rate.rate_hz <= kHighestVsyncRateHz;
      out.status = in_range ? CheckStatus::kPassed : CheckStatus::kFailed;
      out.text = tools::Format("%.3f Hz (period %.0f ns, from %zu of %zu steps)%s", rate.rate_hz,
                               rate.period_ns, rate.steps_fit, rate.steps,
                               in_range ? "" : ", outside 30 to 240 Hz");
      break;
    }
  }
  return out;
}

// The match is exact and case-sensitive: an unset variable, an empty one or "WARN" leaves timing
// failures as failures. The environment is read again at each call.
bool TimingFailuresAsWarnings() {
  const char* setting = std::getenv(kTimingSettingVariable);
  return setting != nullptr &&
         (std::strcmp(setting, "note") == 0 || std::strcmp(setting, "warn") == 0);
}

// Without a default case a compiler can warn when a new status is not handled. A value outside the
// enumeration ends as "not_applicable".
const char* StatusName(CheckStatus status) {
  switch (status) {
    case CheckStatus::kPassed:
      return "passed";
    case CheckStatus::kWarned:
      return "warned";
    case CheckStatus::kFailed:
      return "failed";
    case CheckStatus::kNotApplicable:
      break;
  }
  return "not_applicable";
}

VsyncRate MeasuredVsyncRate() {
  std::vector<int64_t> steps, gaps;
  // Works on copies, so the measurement may take over and rearrange its vectors while the recorded
  // samples remain for a later evaluation.
  Found().vsync.steps.CopyTo(&steps);
  Found().vsync.call_gaps.CopyTo(&gaps);
  return MeasureVsyncRate(std::move(steps), std::move(gaps));
}

// Runs the checks in a fixed order, which is the order of the returned list. The clock is judged
// before anything that depends on the rate, although its own outcome is added further down.
std::vector<CheckOutcome> EvaluateChecks() {
  Findings& found = Found();
  const Identified id = Identify();
  const VsyncRate measured = MeasuredVsyncRate();
  const CheckOutcome clock = JudgeVsyncClock(found.vsync_clock, measured);
  // Stamps on another clock or in other units show no rate of the display.
  VsyncRate rate = measured;
  // Relabelling the rate is enough to make Timing treat the period as unknown, so no maximum is
  // failed against a period from unusable stamps. The clock check above has already used the
  // original measurement.
  if (clock.status == CheckStatus::kFailed) rate.outcome = VsyncRate::Outcome::kTooFew;
  std::vector<CheckOutcome> checks;
  checks.push_back(EntryPoints());
  checks.push_back(RuntimeInfoCheck(id));
  checks.push_back(PerFrameSlots(id));
  for (int slot : tools::kPerFrameSlots) checks.push_back(Timing(slot, id, rate));
  for (const LifecycleBound& bound : kLifecycleBounds) checks.push_back(LifecycleTiming(bound, id));
  for (int slot = 0; slot < tools::kSlotCount; ++slot) {
    // The loop covers all slots and picks by shape, so a slot newly marked as a pose gets its
    // check without a change here; the text slots below work the same way.
    if (!tools::kSlotShapes[slot].Pose()) continue;
    checks.push_back(Answers(std::string("pose.") + tools::kSlotShapes[slot].name, slot,
                             found.answers[slot], id,
                             "every answer left the record as the library handed it in "
                             "(untouched, or that very pose answered: an identity answer to "
                             "an identity record cannot be told from none)"));
  }
  checks.push_back(
      Answers("vsync.order", KAVRO_SLOT_getVsyncData, found.vsync_order, id, "one answer only"));
  checks.push_back(clock);
  // Needs its own outcome, since the relabelled rate would make JudgeVsyncRate blame too few
  // steps. An unfilled slot still goes to the other branch, which says so.
  if (clock.status == CheckStatus::kFailed && id.filled[KAVRO_SLOT_getVsyncData]) {
    checks.push_back(CheckOutcome{"vsync.rate", CheckStatus::kNotApplicable,
                                  "the stamps are not the boot clock's vsyncs (vsync.clock): they "
                                  "show no rate",
                                  ""});
  } else {
    checks.push_back(VsyncRateCheck(id, rate));
  }
  for (int slot = 0; slot < tools::kSlotCount; ++slot) {
    if (!tools::kSlotShapes[slot].Text()) continue;
    checks.push_back(Answers(std::string("text.") + tools::kSlotShapes[slot].name, slot,
                             found.answers[slot], id, "never answered with a buffer"));
  }
  checks.push_back(Answers("config", KAVRO_SLOT_getConfigByName,
                           found.answers[KAVRO_SLOT_getConfigByName], id, "never answered"));
  checks.push_back(JudgeBuffers());
  checks.push_back(Camera("camera.preview", found.camera_preview, "no camera frame"));
  checks.push_back(Camera("camera.frame_size", found.camera_frame_size, "no camera frame"));
  // Has a different explanation from the two before it: frames may have arrived without any answer
  // of getPreviewDimen to compare them with.
  checks.push_back(Camera("camera.dimensions", found.camera_dimensions,
                          "no frame after an answer of getPreviewDimen"));
  checks.push_back(JudgeFirstFrames());
  checks.push_back(JudgeJavaState());
  checks.push_back(JudgeFirstSamples());
  checks.push_back(EventThreads());
  checks.push_back(EventsAfterClear());
  return checks;
}

}  // namespace kavro::inspector
