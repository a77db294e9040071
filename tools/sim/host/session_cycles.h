// A session of several lifecycles (--cycles N): after the app's
// initialisation, which is not repeated, the surface, the graphics device,
// the callbacks, the camera preview and the trackers end and begin again N
// times in the one process, each cycle with its frames. The host takes
// what it needs to judge the cycles apart: the heaps at the same point of
// every cycle (after its frames and their last events), and at its end the
// streams' deliveries and every check's status as it stands then.
//
// The checks of the cycles ("session" suite):
//   session.heap_cycles    the library's own heap in every cycle after the
//                          first is no larger than in the first (0 bytes of
//                          growth, counted as a soak counts it:
//                          library_heap.h), and so is the runtime's own heap
//                          (the blocks its code allocated); the process's
//                          heap is shown, not judged
//   session.cycle_streams  the sensor, rotation and camera streams'
//                          rates (the runtime's deliveries to the
//                          library's handlers while registered, or while
//                          previewing) in every cycle after the first lie
//                          within kStreamRateLow to kStreamRateHigh times
//                          the first cycle's: a stream started twice
//                          (twice the events) or not started again fails
// Every other check that fails (or warns) names the first cycle at whose end
// it failed (or warned): its text begins "cycle K of N: ".
#ifndef KAVRO_SIM_HOST_SESSION_CYCLES_H
#define KAVRO_SIM_HOST_SESSION_CYCLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sim/host/inspection.h"
#include "tools/sim/host/library_heap.h"

namespace kavro::simhost {

struct SessionRecord;

inline constexpr double kStreamRateHigh = 1.5;
inline constexpr double kStreamRateLow = 0.5;
// A stream is compared when the first cycle had at least this many of its
// events: fewer say too little of its rate.
inline constexpr int64_t kFewestStreamEvents = 20;

// One stream's deliveries in a cycle.
struct CycleStream {
  uint64_t events = 0;  // the runtime's calls of the library's handler
  double seconds = 0;   // how long it was asked for (registered, or previewing)
  double Rate() const { return seconds > 0 ? static_cast<double>(events) / seconds : 0.0; }
};

enum CycleStreamKind { kSensorStream, kRotationStream, kCameraStream, kCycleStreams };
inline constexpr const char* kCycleStreamHandlers[kCycleStreams] = {
    "onSensorUpdate", "onRotationUpdate", "onCameraDataUpdate"};

// What a cycle left: its heaps after its frames, the rest at its end (after
// the surface's destruction).
struct CycleEnd {
  int cycle = 0;  // from 1
  LibraryHeapFigures library_heap;
  LibraryHeapFigures runtime_heap;
  int64_t process_heap_bytes = 0;  // glibc's, every part of the process
  CycleStream streams[kCycleStreams];
  uint64_t handler_calls[kCycleStreams] = {};  // since the session began
  // Every check as it stood: "suite/name" and its status.
  std::vector<std::pair<std::string, std::string>> statuses;
};

struct CyclesRecord {
  int current = 0;  // the cycle running, from 1; 0 before the first
  bool heap_counted = false;
  bool runtime_heap_counted = false;
  std::string heap_not_counted;  // why not, when not
  std::vector<CycleEnd> ends;
};

// The key of a check in CycleEnd::statuses.
std::string CycleStatusKey(const InspectedCheck& check);

// Appends session.heap_cycles and session.cycle_streams to
// record->inspection.checks.
void AddCycleChecks(SessionRecord* record);

// With several cycles: each failed or warned check that names no cycle yet
// gets the first cycle at whose end it stood so (or worse), or the cycle
// still running when the session ended, and its text says so.
void NameCycles(SessionRecord* record);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SESSION_CYCLES_H
