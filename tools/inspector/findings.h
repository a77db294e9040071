// What the inspector learns during a session: the runtime's identity as its
// entry points answered, the time of every call, and the state of every
// check. One instance for the process, never destroyed (runtime threads may
// call wrappers while the process exits); everything but the identity is
// updated lock-free from any thread.
#ifndef KAVRO_INSPECTOR_FINDINGS_H
#define KAVRO_INSPECTOR_FINDINGS_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kavroxr/runtime_api.h"
#include "tools/foundation/event_kind.h"
#include "tools/foundation/slot_model.h"
#include "tools/inspector/call_statistics.h"
#include "tools/inspector/check_record.h"

namespace kavro::inspector {

// The latest values of a series, in a ring that keeps the last kCapacity.
template <int kCapacity>
class Series {
 public:
  void Push(int64_t value) {
    const uint64_t at = written_.fetch_add(1, std::memory_order_relaxed);
    values_[at % kCapacity].store(value, std::memory_order_relaxed);
  }
  uint64_t written() const { return written_.load(std::memory_order_relaxed); }
  template <typename Out>
  void CopyTo(Out* out) const {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t n = written < kCapacity ? written : kCapacity;
    for (uint64_t i = 0; i < n; ++i) out->push_back(values_[i].load(std::memory_order_relaxed));
  }

 private:
  std::atomic<uint64_t> written_{0};
  std::atomic<int64_t> values_[kCapacity] = {};
};

struct VsyncLog {
  static constexpr int64_t kNone = INT64_MIN;
  std::atomic<int64_t> last_stamp{kNone};
  std::atomic<int64_t> last_call_ns{kNone};
  // The oldest a stamp was when a call answered it again (call - stamp):
  // the longest time the runtime showed no newer vsync.
  std::atomic<int64_t> longest_hold_ns{0};
  Series<1024> steps;      // between successive increasing stamps
  Series<1024> call_gaps;  // between successive calls
};

// What the vsync stamps showed of their clock (vsync_clock.h).
struct VsyncClockLog {
  static constexpr int64_t kNone = INT64_MIN;
  CheckRecord future;  // stamps after their call returned (the others are lags)
  std::atomic<int64_t> first_call_ns{kNone};
  std::atomic<int64_t> first_stamp{kNone};
  std::atomic<int64_t> last_call_ns{kNone};
  std::atomic<bool> advanced{false};  // a stamp differed from the first
  // The calls that answered 0 (no vsync yet).
  std::atomic<uint64_t> zeros{0};
  std::atomic<int64_t> first_zero_call_ns{kNone};
  std::atomic<int64_t> last_zero_call_ns{kNone};
  // The stamp furthest before its call.
  std::atomic<int64_t> largest_lag_ns{kNone};
  std::atomic<int64_t> largest_lag_stamp{0};
  std::atomic<int64_t> largest_lag_call_ns{0};
  Series<1024> lags;  // call begin - stamp, the latest ones

  // The non-zero stamps noted: each one is either after its call or a lag.
  uint64_t Answers() const { return future.failures() + lags.written(); }
};

struct CameraLog {
  std::atomic<bool> previewing{false};
  std::atomic<bool> ever_stopped{false};
  std::atomic<int64_t> stopped_at_ns{0};
  std::atomic<uint32_t> preview_dimen{0};  // width << 16 | height, valid once answered
  std::atomic<bool> preview_dimen_answered{false};
  std::atomic<int64_t> last_frame_ns{0};  // 0 at each preview start
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> intervals{0};
  std::atomic<int64_t> interval_sum_ns{0};
};

// A stream's starts and first events (event_timing.h).
struct StreamLog {
  std::atomic<uint64_t> starts{0};
  std::atomic<int64_t> started_at_ns{0};
  std::atomic<bool> awaiting_first{false};
  std::atomic<uint64_t> firsts{0};           // starts whose first event came
  std::atomic<int64_t> latest_first_ns{-1};  // the longest wait for a first event
  std::atomic<int64_t> latest_first_start_ns{0};
  std::atomic<int64_t> last_arrival_ns{0};
  Series<1024> steps;  // between successive events after a start
};

struct HandlerLog {
  std::atomic<uint64_t> registering_thread{0};
  std::atomic<bool> cleared{false};  // the runtime's clear slot returned
  std::atomic<int64_t> cleared_at_ns{0};
  std::atomic<uint64_t> calls_after_clear{0};
  std::atomic<uint64_t> calls_on_registering_thread{0};
};

// What the guarded buffers showed (guarded_buffers.h), by slot and, after
// the slots, for the entry point that fills RuntimeInfo: each guarded call
// examined, each write past a buffer's end a failure; the pointers handed
// on unguarded, for want of a size or of a size within the scratch.
inline constexpr int kRuntimeInfoCall = tools::kSlotCount;
inline constexpr int kGuardedCalls = tools::kSlotCount + 1;
struct BufferLog {
  CheckRecord overruns[kGuardedCalls];
  std::atomic<uint64_t> unsized[kGuardedCalls] = {};    // a pass-through of no known size
  std::atomic<uint64_t> unguarded[kGuardedCalls] = {};  // too large, or no scratch free
  CheckRecord declaration;                              // a refused declaration of sizes, as a note
};

// The entry points' answers; written on the initialising thread, read by
// the report.
struct Identity {
  std::mutex mutex;
  bool api_version_answered = false;
  int32_t api_version = 0;
  bool runtime_info_answered = false;
  RuntimeInfo runtime_info{};
  int environment_calls = 0;
  int64_t environment_call_ns = 0;
  bool filled[tools::kSlotCount] = {};
};

struct Findings {
  Identity identity;
  CallStatistics slot_time[tools::kSlotCount];
  CallStatistics handler_time[tools::kEventKinds];
  // The per-answer check of a pose, text or configuration slot, by index.
  CheckRecord answers[tools::kSlotCount];
  CheckRecord vsync_order;
  VsyncLog vsync;
  VsyncClockLog vsync_clock;
  CheckRecord camera_preview;
  CheckRecord camera_frame_size;
  CheckRecord camera_dimensions;
  CameraLog camera;
  BufferLog buffers;
  CheckRecord java_state;  // calls with a JNI env (java_state.h)
  CheckRecord event_threads;
  CheckRecord events_after_clear;
  HandlerLog handlers[tools::kEventKinds];
  StreamLog streams[tools::kEventKinds];
};

Findings& Found();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_FINDINGS_H
