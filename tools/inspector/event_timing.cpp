/*
 * Measures how long a stream takes to send its first event after a start, and judges the longest
 * such wait. NoteStreamStart arms a flag in the stream's log; the next NoteStreamEvent takes it
 * and records the wait, while later events add the steps between arrivals. Judge then sets the
 * longest wait against a bound made from the median step.
 */
#include "tools/inspector/event_timing.h"

#include <algorithm>
#include <vector>

#include "tools/foundation/report_writing.h"

namespace kavro::inspector {
namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// An even count gives the upper of the two middle steps: 10, 20, 30 and 40 give 30. With no steps,
// as after a single event, the result is 0 and the bound is the base alone.
int64_t MedianStep(const StreamLog& log) {
  std::vector<int64_t> steps;
  log.steps.CopyTo(&steps);
  if (steps.empty()) return 0;
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  return *middle;
}

std::string Ms(int64_t ns) { return tools::Format("%.1f ms", static_cast<double>(ns) * 1e-6); }

struct Stream {
  tools::EventKind kind;
  const char* what;   // "sensor sample"
  const char* start;  // "its registration"
};

CheckOutcome Judge(const char* name, const Stream* streams, int count, const char* rule) {
  CheckOutcome out{name, CheckStatus::kNotApplicable, "", ""};
  Findings& found = Found();
  bool started = false, any = false;
  std::string failures, figures;
  for (int i = 0; i < count; ++i) {
    const StreamLog& log = found.streams[streams[i].kind];
    if (log.starts.load(kRelaxed) == 0) continue;
    started = true;
    // A silent stream adds a note and leaves the status to the other streams.
    if (log.firsts.load(kRelaxed) == 0) {
      if (!out.note.empty()) out.note += "; ";
      out.note += tools::Format("no %s after %s", streams[i].what, streams[i].start);
      continue;
    }
    any = true;
    const int64_t step = MedianStep(log);
    const int64_t bound = FirstEventBoundNs(streams[i].kind, step);
    const int64_t latest = log.latest_first_ns.load(kRelaxed);
    const std::string line = tools::Format(
        "the first %s came at most %s after %s (bound %s: %s, two periods of %s)", streams[i].what,
        Ms(latest).c_str(), streams[i].start, Ms(bound).c_str(), rule, Ms(step).c_str());
    // The longest wait stands for all the judged starts. A sensor with a 20 ms median step has a
    // bound of 440 ms: 440 passes, 441 fails.
    if (latest > bound) {
      failures += (failures.empty() ? "" : "; ") +
                  tools::Format(
                      "a first %s came %s after %s at %lld, past the bound of %s (%s, two "
                      "periods of %s)",
                      streams[i].what, Ms(latest).c_str(), streams[i].start,
                      static_cast<long long>(log.latest_first_start_ns.load(kRelaxed)),
                      Ms(bound).c_str(), rule, Ms(step).c_str());
    }
    figures += (figures.empty() ? "" : "; ") + line;
  }
  if (!started) {
    out.text = count > 1 ? "no registration of the stream handlers" : "no preview start";
    return out;
  }
  if (!any) {
    out.text = "no event after any start";
    return out;
  }
  out.status = failures.empty() ? CheckStatus::kPassed : CheckStatus::kFailed;
  out.text = failures.empty() ? figures : failures;
  return out;
}

}  // namespace

void NoteStreamStart(tools::EventKind kind, int64_t at_ns) {
  StreamLog& log = Found().streams[kind];
  log.starts.fetch_add(1, kRelaxed);
  log.started_at_ns.store(at_ns, kRelaxed);
  // Zero keeps the pause before this start from being logged as a step.
  log.last_arrival_ns.store(0, kRelaxed);
  log.awaiting_first.store(true, kRelaxed);
}

void NoteStreamEvent(tools::EventKind kind, int64_t arrival_ns) {
  StreamLog& log = Found().streams[kind];
  const int64_t previous = log.last_arrival_ns.exchange(arrival_ns, kRelaxed);
  if (previous > 0 && arrival_ns > previous) log.steps.Push(arrival_ns - previous);
  if (!log.awaiting_first.exchange(false, kRelaxed)) return;
  const int64_t start = log.started_at_ns.load(kRelaxed);
  const int64_t wait = arrival_ns > start ? arrival_ns - start : 0;
  log.firsts.fetch_add(1, kRelaxed);
  int64_t latest = log.latest_first_ns.load(kRelaxed);
  // A failed exchange reloads latest, so the loop ends once this wait is stored or one at least as
  // long is there. After a store, latest still holds the older value, so the test below holds just
  // for the wait that was stored.
  while (wait > latest && !log.latest_first_ns.compare_exchange_weak(latest, wait, kRelaxed)) {
  }
  if (wait > latest) log.latest_first_start_ns.store(start, kRelaxed);
}

int64_t FirstEventBoundNs(tools::EventKind kind, int64_t step_ns) {
  return (kind == tools::kCameraEvent ? kFirstFrameBaseNs : kFirstSampleBaseNs) + 2 * step_ns;
}

CheckOutcome JudgeFirstSamples() {
  const Stream streams[] = {{tools::kSensorEvent, "sensor sample", "its registration"},
                            {tools::kRotationEvent, "rotation sample", "its registration"}};
  // The rule text only goes into the messages; the base comes from FirstEventBoundNs, so the two
  // must change together.
  return Judge("events.first_sample", streams, 2, "Android's 400 ms");
}

CheckOutcome JudgeFirstFrames() {
  const Stream streams[] = {{tools::kCameraEvent, "camera frame", "the preview's start"}};
  return Judge("camera.first_frame", streams, 1, "1 s");
}

}  // namespace kavro::inspector
