/*
 * Compares the cycles of a session that ran several, and names the cycle in which a check went
 * wrong. Both comparisons take the first cycle's end as the baseline: heap figures may not rise
 * above it, and stream rates must stay within a band around it. AddCycleChecks appends these two
 * checks, which set their own cycle when they fail. NameCycles then covers the other failed or
 * warned checks from the statuses kept at each cycle's end; it sees only what is already in the
 * list, so it belongs after the checks have been added.
 */
#include "tools/sim/host/session_cycles.h"

#include "tools/sim/host/report_lines.h"
#include "tools/sim/host/session_record.h"

namespace kavro::simhost {
namespace {

// Starts as not_applicable, so an early return in the checks below only has to give its reason.
InspectedCheck CycleCheck(const char* name) {
  InspectedCheck check;
  check.name = name;
  check.of_session = true;
  check.status = "not_applicable";
  return check;
}

std::string CyclePrefix(int cycle, int cycles) { return Format("cycle %d of %d: ", cycle, cycles); }

std::string Bytes(const LibraryHeapFigures& f) {
  return Format("%lld B in %lld blocks", static_cast<long long>(f.live_bytes),
                static_cast<long long>(f.live_blocks));
}

// One heap's growth after the first cycle, as a soak judges it: the highest
// figure at a later cycle's end against the first cycle's. *first_cycle is
// the first cycle that grew (0: none).
std::string HeapGrowth(const std::vector<CycleEnd>& ends, const char* whose,
                       LibraryHeapFigures CycleEnd::*heap, int* first_cycle) {
  // The member pointer picks which heap of each cycle is read, so the same code serves the library
  // and the runtime. The list must not be empty; HeapCycles makes sure of two ends.
  const LibraryHeapFigures& base = ends.front().*heap;
  const CycleEnd* highest = &ends.front();
  *first_cycle = 0;
  // Only live bytes count, not blocks. With 100, 120 and 150 B at the ends of three cycles,
  // *first_cycle becomes 2, the growth reported is +20 B, and the highest figure is 150 B in cycle
  // 3.
  for (const CycleEnd& end : ends) {
    if ((end.*heap).live_bytes > (highest->*heap).live_bytes) highest = &end;
    if (*first_cycle == 0 && (end.*heap).live_bytes > base.live_bytes) *first_cycle = end.cycle;
  }
  if (*first_cycle == 0) {
    return Format("%s heap %s in cycle 1, no more in any later cycle", whose, Bytes(base).c_str());
  }
  // Relies on the ends being stored in order from cycle 1 without gaps, so that cycle n sits at
  // index n - 1.
  const CycleEnd& grown = ends[static_cast<size_t>(*first_cycle - 1)];
  return Format(
      "%s heap grew after the first cycle: %s in cycle 1, %s in cycle %d (+%lld B; highest %s, "
      "in cycle %d; 0 B allowed; each after the cycle's frames)",
      whose, Bytes(base).c_str(), Bytes(grown.*heap).c_str(), grown.cycle,
      static_cast<long long>((grown.*heap).live_bytes - base.live_bytes),
      Bytes(highest->*heap).c_str(), highest->cycle);
}

// Any growth in live bytes of the library's or the runtime's heap fails the check. The reasons not
// to judge are tested first, and each leaves the status at not_applicable.
InspectedCheck HeapCycles(const SessionRecord& r) {
  InspectedCheck check = CycleCheck("session.heap_cycles");
  const CyclesRecord& c = r.cycles;
  if (r.options.cycles < 2) {
    check.text = "one cycle: --cycles 2 or more compares the heap across cycles";
    return check;
  }
  if (!c.heap_counted) {
    check.text = "the library's heap is not counted: " + c.heap_not_counted;
    return check;
  }
  if (c.ends.size() < 2) {
    check.text = "fewer than two cycles ended";
    return check;
  }
  // Blocks missing from the table would make a cycle's figure too low and could hide growth, so
  // one overflow in either heap withdraws the verdict on both.
  for (const CycleEnd& end : c.ends) {
    if (end.library_heap.untracked > 0 || end.runtime_heap.untracked > 0) {
      check.text = Format("the heap's table overflowed in cycle %d: not counted whole", end.cycle);
      return check;
    }
  }
  int library_cycle = 0, runtime_cycle = 0;
  // Sentences about heaps that grew become the failure's text; the others go into its note, or
  // form the text when the check passes.
  std::vector<std::string> grown, kept;
  const std::string library =
      HeapGrowth(c.ends, "the library's", &CycleEnd::library_heap, &library_cycle);
  (library_cycle > 0 ? grown : kept).push_back(library);
  // A runtime heap that is not counted leaves runtime_cycle at 0, the same as no growth, so it
  // cannot cause a failure; the note of a passed check says so.
  if (c.runtime_heap_counted) {
    const std::string runtime =
        HeapGrowth(c.ends, "the runtime's", &CycleEnd::runtime_heap, &runtime_cycle);
    (runtime_cycle > 0 ? grown : kept).push_back(runtime);
  }
  // Last cycle against first, for information only: it joins the kept sentences and never affects
  // the status.
  const int64_t process_growth =
      c.ends.back().process_heap_bytes - c.ends.front().process_heap_bytes;
  const std::string process =
      Format("the process's heap (every part of it, not judged) %+lld B from cycle 1 to cycle %d",
             static_cast<long long>(process_growth), c.ends.back().cycle);
  if (!grown.empty()) {
    check.status = "failed";
    // The earlier of the two cycles, where 0 means that heap did not grow: library 3 and runtime 2
    // give 2, library 0 and runtime 4 give 4.
    check.cycle = library_cycle == 0              ? runtime_cycle
                  : runtime_cycle == 0            ? library_cycle
                  : library_cycle < runtime_cycle ? library_cycle
                                                  : runtime_cycle;
    check.text = CyclePrefix(check.cycle, r.options.cycles) + Join(grown, "; ");
    kept.push_back(process);
    check.note = Join(kept, "; ");
    return check;
  }
  check.status = "passed";
  kept.push_back(process);
  check.text = Join(kept, "; ");
  if (!c.runtime_heap_counted) check.note = "the runtime's own heap was not counted";
  return check;
}

// Compares rates rather than event counts, so cycles of different lengths can be set against each
// other. One stream outside the band in one later cycle fails the check.
InspectedCheck CycleStreams(const SessionRecord& r) {
  InspectedCheck check = CycleCheck("session.cycle_streams");
  const CyclesRecord& c = r.cycles;
  if (r.options.cycles < 2) {
    check.text = "one cycle: --cycles 2 or more compares the streams across cycles";
    return check;
  }
  if (c.ends.size() < 2) {
    check.text = "fewer than two cycles ended";
    return check;
  }
  // The earliest bad cycle over all streams, 0 while there is none; bad_text describes the stream
  // that set it.
  int first_bad = 0;
  std::string bad_text;
  std::vector<std::string> judged, unjudged;
  for (int kind = 0; kind < kCycleStreams; ++kind) {
    const CycleStream& first = c.ends.front().streams[kind];
    const char* handler = kCycleStreamHandlers[kind];
    // Too few events in cycle 1 make a poor baseline, so the stream is only listed in the note.
    if (static_cast<int64_t>(first.events) < kFewestStreamEvents) {
      unjudged.push_back(Format("%s %llu times in cycle 1", handler,
                                static_cast<unsigned long long>(first.events)));
      continue;
    }
    judged.push_back(Format("%s %.1f/s", handler, first.Rate()));
    for (const CycleEnd& end : c.ends) {
      const CycleStream& later = end.streams[kind];
      // A stream at 60/s in cycle 1 and 120/s later gives 2.0, as one started twice would.
      const double ratio = later.Rate() / first.Rate();
      // Cycle 1 is the baseline itself, and both limits of the band still pass.
      if (end.cycle == 1 || (ratio >= kStreamRateLow && ratio <= kStreamRateHigh)) continue;
      // Strictly earlier, so when two streams go bad in the same cycle the one with the lower
      // index keeps the text.
      if (first_bad == 0 || end.cycle < first_bad) {
        first_bad = end.cycle;
        bad_text = Format(
            "%s ran %llu times in %.2f s (%.1f/s) against %llu in %.2f s (%.1f/s) in cycle 1: "
            "%.2f times the first cycle's rate (%s)",
            handler, static_cast<unsigned long long>(later.events), later.seconds, later.Rate(),
            static_cast<unsigned long long>(first.events), first.seconds, first.Rate(), ratio,
            ratio > kStreamRateHigh ? "the stream was started again while it ran: started twice"
                                    : "the stream did not start again as it did in cycle 1");
      }
      // The ends run in cycle order, so this stream's later cycles could not give an earlier one.
      break;
    }
  }
  // With no stream to compare, the status stays not_applicable instead of passing on nothing.
  if (judged.empty()) {
    check.text = "no stream delivered " + std::to_string(kFewestStreamEvents) +
                 " events in the first cycle: " + Join(unjudged, ", ");
    return check;
  }
  const std::string bound = Format("each cycle's rate within %.1f to %.1f times the first cycle's",
                                   kStreamRateLow, kStreamRateHigh);
  if (first_bad > 0) {
    check.status = "failed";
    check.cycle = first_bad;
    check.text = CyclePrefix(first_bad, r.options.cycles) + bad_text + "; " + bound;
  } else {
    check.status = "passed";
    check.text = "in cycle 1 " + Join(judged, ", ") + "; " + bound;
  }
  if (!unjudged.empty()) check.note = "too few to compare: " + Join(unjudged, ", ");
  return check;
}

// True for an equal status as well: failed ranks over warned, and everything else ranks lowest.
bool Worse(const std::string& status, const std::string& than) {
  auto rank = [](const std::string& s) { return s == "failed" ? 2 : s == "warned" ? 1 : 0; };
  return rank(status) >= rank(than);
}

}  // namespace

// The key under which a cycle's end stores a check's status; NameCycles finds a check again by
// this exact string, so both sides must build it alike.
std::string CycleStatusKey(const InspectedCheck& check) {
  return std::string(check.suite()) + "/" + check.name;
}

void AddCycleChecks(SessionRecord* record) {
  record->inspection.checks.push_back(HeapCycles(*record));
  record->inspection.checks.push_back(CycleStreams(*record));
}

// Gives each failed or warned check without a cycle the first one whose end already had it at
// least as bad. A check that failed in the end, but was warned at the end of cycle 1 and failed at
// the end of cycle 2, is put in cycle 2.
void NameCycles(SessionRecord* record) {
  const int cycles = record->options.cycles;
  if (cycles < 2) return;
  for (InspectedCheck& check : record->inspection.checks) {
    // A cycle that is already set means the text has its prefix, so it is not added twice.
    if (check.cycle != 0 || (check.status != "failed" && check.status != "warned")) continue;
    int cycle = 0;
    const std::string key = CycleStatusKey(check);
    for (const CycleEnd& end : record->cycles.ends) {
      for (const auto& [name, status] : end.statuses) {
        if (name == key && Worse(status, check.status)) cycle = end.cycle;
      }
      if (cycle != 0) break;
    }
    // Not so at any cycle's end: it arose in the cycle that was running.
    if (cycle == 0) cycle = record->cycles.current;
    // The running cycle may lie outside 1 to cycles; the check then keeps its text without a
    // prefix.
    if (cycle < 1 || cycle > cycles) continue;
    check.cycle = cycle;
    check.text = CyclePrefix(cycle, cycles) + check.text;
  }
}

}  // namespace kavro::simhost
