/*
 * Judges what the runtime answered and files it in Found(): a broken rule fails a check, an oddity
 * is noted, the rest counts as examined. The pose, text and config checks need only their
 * arguments. The vsync, camera and handler functions also remember earlier calls in relaxed
 * atomics, so their order matters: NotePreviewStarting comes before the frames, NoteRegistration
 * before the handler's calls, and the stop and clear notes after their slot returned. Stamps and
 * arrival times are subtracted from each other, so they must be nanoseconds of one clock.
 */
#include "tools/inspector/contract_checks.h"

#include <cmath>
#include <cstring>

#include "tools/foundation/text_escape.h"

namespace kavro::inspector {
namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// The call as the report shows it: the slot's name and its time stamp.
struct CallName {
  char text[64];
  CallName(int slot, const int64_t* time_ns) {
    if (time_ns != nullptr) {
      std::snprintf(text, sizeof(text), "%s(%lld)", tools::kSlotShapes[slot].name,
                    static_cast<long long>(*time_ns));
    } else {
      std::snprintf(text, sizeof(text), "%s()", tools::kSlotShapes[slot].name);
    }
  }
};

// later - earlier for the runtime's stamps, which may be anything: the
// largest int64 when the difference does not fit.
int64_t Difference(int64_t later, int64_t earlier) {
  // Both callers pass the larger stamp first, so a difference that does not fit is too large, not
  // too small: INT64_MAX minus -1 gives INT64_MAX.
  int64_t difference;
  return __builtin_sub_overflow(later, earlier, &difference) ? INT64_MAX : difference;
}

bool AllZero(const RuntimePose& pose) {
  const float v[7] = {pose.orientation.x, pose.orientation.y, pose.orientation.z,
                      pose.orientation.w, pose.position.x,    pose.position.y,
                      pose.position.z};
  for (float f : v) {
    // Compared by value: -0.0 counts as zero, while a NaN does not and goes on to the finite test.
    if (f != 0.0f) return false;
  }
  return true;
}

}  // namespace

void CheckPoseAnswer(int slot, const int64_t* time_ns, const RuntimePose& before,
                     const RuntimePose& after) {
  // Compared as bytes, so an untouched record matches even when it holds a NaN. Such a call is not
  // counted as examined either.
  if (std::memcmp(&before, &after, sizeof(RuntimePose)) == 0) return;
  CheckRecord& check = Found().answers[slot];
  const Quaternion4f& q = after.orientation;
  const Position3f& p = after.position;
  // Must come before the length test, which would fail this record for its length of 0.
  if (AllZero(after)) {
    check.Examined();
    check.Note("%s gave the all-zero record (no pose)", CallName(slot, time_ns).text);
    return;
  }
  const bool finite = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
                      std::isfinite(q.w) && std::isfinite(p.x) && std::isfinite(p.y) &&
                      std::isfinite(p.z);
  // Squared in double: a float of 1e20 squares to 1e40, past the float range, and would make a
  // finite answer's length infinite. With the tolerance of 1e-3 a length of 1.0005 passes and
  // 1.002 fails.
  const double length = std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                                  static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w);
  if (finite && std::fabs(length - 1.0) <= kUnitTolerance) {
    check.Examined();
    return;
  }
  // Nine significant digits tell any two floats apart. Seven values of at most 15 characters and
  // 37 of fixed text make 142, so the buffer holds them all.
  char values[160];
  std::snprintf(values, sizeof(values),
                "orientation (%.9g, %.9g, %.9g, %.9g), position (%.9g, %.9g, %.9g)", q.x, q.y, q.z,
                q.w, p.x, p.y, p.z);
  if (!finite) {
    check.Fail("%s gave a float that is not finite: %s", CallName(slot, time_ns).text, values);
  } else {
    check.Fail("%s gave an orientation of length %.9g: %s", CallName(slot, time_ns).text, length,
               values);
  }
}

void CheckTextAnswer(int slot, const char* buffer, int32_t capacity, int32_t length) {
  // Nothing can be examined here, and a negative capacity would become a huge size_t in memchr.
  if (buffer == nullptr || capacity <= 0) return;
  CheckRecord& check = Found().answers[slot];
  const void* end = std::memchr(buffer, '\0', static_cast<size_t>(capacity));
  if (end == nullptr) {
    char start[48];
    tools::EscapeInto(start, sizeof(start), buffer, static_cast<size_t>(capacity));
    check.Fail(
        "%s answered %d with no terminator within its %d bytes: \"%s...\"; the library hands "
        "the text on as a C text and keeps its first %d bytes",
        tools::kSlotShapes[slot].name, length, capacity, start, capacity - 1);
    return;
  }
  check.Examined();
  // Without the terminator: for "abc" an answer of 3 agrees, while 4 is noted but does not fail.
  const auto text_length = static_cast<const char*>(end) - buffer;
  // The debug text's result is no length.
  if (slot != KAVRO_SLOT_getDebugInfo && length != text_length) {
    check.Note("%s answered %d for a text of %td bytes", tools::kSlotShapes[slot].name, length,
               text_length);
  }
}

void CheckConfigAnswer(const char* key, const char* buffer, int32_t capacity, int32_t length) {
  CheckRecord& check = Found().answers[KAVRO_SLOT_getConfigByName];
  char name[40];
  tools::EscapeInto(name, sizeof(name), key != nullptr ? key : "",
                    key != nullptr ? strnlen(key, 32) : 0);
  // Comes first and returns, so that one answer is counted once. A length equal to the capacity is
  // allowed.
  if (length > capacity) {
    check.Fail("getConfigByName(\"%s\") answered %d bytes for a buffer of %d", name, length,
               capacity);
    return;
  }
  // The calibration file goes on as a C text: its terminator decides, the
  // count is only logged. The other texts go on by their count.
  if (key != nullptr && std::strcmp(key, KAVRO_CONFIG_KEY_AG_CALIB) == 0 && buffer != nullptr &&
      capacity > 0 && length > 0 &&
      std::memchr(buffer, '\0', static_cast<size_t>(capacity)) == nullptr) {
    check.Fail(
        "getConfigByName(\"%s\") answered %d and filled all %d bytes without a terminator: the "
        "library hands the calibration file on as a C text and keeps its first %d bytes",
        name, length, capacity, capacity - 1);
    return;
  }
  // An answer of 0 within the capacity ends here even for the calibration key: its terminator
  // matters only once bytes were answered.
  check.Examined();
}

void NoteVsyncAnswer(int64_t stamp, int64_t call_ns) {
  Findings& found = Found();
  VsyncLog& log = found.vsync;
  // The exchange stores the new stamp before it is judged, so a stamp that went back becomes the
  // next one's reference: of 100, 90, 95 only 90 fails, and 95 adds a step of 5.
  const int64_t previous = log.last_stamp.exchange(stamp, kRelaxed);
  const int64_t previous_call = log.last_call_ns.exchange(call_ns, kRelaxed);
  if (previous_call != VsyncLog::kNone) log.call_gaps.Push(call_ns - previous_call);
  if (stamp == previous) {
    // Answered again, the stamp was still the latest vsync at this call:
    // none came in between. Its age, not the time since the first call that
    // saw it, is what rules out a shorter period (a loaded machine reaches
    // the first call late).
    const int64_t hold = call_ns - stamp;
    if (hold > log.longest_hold_ns.load(kRelaxed)) log.longest_hold_ns.store(hold, kRelaxed);
  }
  // The first stamp has no predecessor, so it is neither examined nor failed.
  if (previous == VsyncLog::kNone) return;
  if (stamp < previous) {
    found.vsync_order.Fail("getVsyncData answered %lld after %lld (%lld ns back)",
                           static_cast<long long>(stamp), static_cast<long long>(previous),
                           static_cast<long long>(Difference(previous, stamp)));
    return;
  }
  found.vsync_order.Examined();
  // A repeated stamp is in order but is no step: 10, 10, 26 counts two examined answers and one
  // step of 16.
  if (stamp > previous) log.steps.Push(Difference(stamp, previous));
}

void NotePreviewStarting() {
  CameraLog& camera = Found().camera;
  // Zero means no frame yet, which keeps the pause between two previews out of the frame
  // intervals.
  camera.last_frame_ns.store(0, kRelaxed);
  camera.previewing.store(true, kRelaxed);
}

void NotePreviewStopped(int64_t returned_ns) {
  CameraLog& camera = Found().camera;
  camera.stopped_at_ns.store(returned_ns, kRelaxed);
  camera.ever_stopped.store(true, kRelaxed);
  // Until this store a frame counts as part of the preview, so those that come while
  // stopCameraPreview is still running do not fail.
  camera.previewing.store(false, kRelaxed);
}

void NotePreviewDimen(uint16_t width, uint16_t height) {
  CameraLog& camera = Found().camera;
  // Both sizes share one atomic, so a reader never pairs the width of one answer with the height
  // of another. 1280x720 is stored as 1280 * 65536 + 720 = 83886800.
  camera.preview_dimen.store(static_cast<uint32_t>(width) << 16 | height, kRelaxed);
  camera.preview_dimen_answered.store(true, kRelaxed);
}

// Widened before multiplying, as 65535 * 65535 * 3 needs more than 32 bits. 640x480 gives 460800;
// 3x3 gives 27 / 2 = 13.
uint64_t Nv21Size(uint16_t width, uint16_t height) {
  // Exactly w * h * 1.5 truncated, without the float conversion's overflow
  // for the largest sizes.
  return uint64_t{width} * height * 3 / 2;
}

void CheckCameraFrame(uint32_t size, uint16_t width, uint16_t height, int64_t arrival_ns) {
  Findings& found = Found();
  CameraLog& camera = found.camera;
  // Counts from 0 over all previews, not per preview; the messages add 1.
  const uint64_t index = camera.frames.fetch_add(1, kRelaxed);
  if (camera.previewing.load(kRelaxed)) {
    found.camera_preview.Examined();
    const int64_t previous = camera.last_frame_ns.exchange(arrival_ns, kRelaxed);
    // Only a later arrival adds an interval: frames at 100, 133 and 166 ms give two intervals with
    // a sum of 66 ms.
    if (previous != 0 && arrival_ns > previous) {
      camera.intervals.fetch_add(1, kRelaxed);
      camera.interval_sum_ns.fetch_add(arrival_ns - previous, kRelaxed);
    }
  } else if (camera.ever_stopped.load(kRelaxed)) {
    found.camera_preview.Fail(
        "frame %llu (%ux%u) came %.3f ms after stopCameraPreview returned",
        static_cast<unsigned long long>(index + 1), width, height,
        static_cast<double>(arrival_ns - camera.stopped_at_ns.load(kRelaxed)) * 1e-6);
  } else {
    found.camera_preview.Fail("frame %llu (%ux%u) came before startCameraPreview",
                              static_cast<unsigned long long>(index + 1), width, height);
  }

  // Judged whatever the preview's state, so a frame that came too late can fail for its size and
  // dimensions as well.
  const uint64_t expected = Nv21Size(width, height);
  if (size == expected) {
    found.camera_frame_size.Examined();
  } else {
    found.camera_frame_size.Fail("frame %llu of %ux%u holds %u bytes; NV21 takes %llu",
                                 static_cast<unsigned long long>(index + 1), width, height, size,
                                 static_cast<unsigned long long>(expected));
  }

  // Before getPreviewDimen has answered there is nothing to compare with, and the frame is left
  // out of this check's counts.
  if (!camera.preview_dimen_answered.load(kRelaxed)) return;
  const uint32_t dimen = camera.preview_dimen.load(kRelaxed);
  const uint16_t dimen_width = static_cast<uint16_t>(dimen >> 16);
  const uint16_t dimen_height = static_cast<uint16_t>(dimen & 0xffff);
  if (width == dimen_width && height == dimen_height) {
    found.camera_dimensions.Examined();
  } else {
    found.camera_dimensions.Fail("frame %llu is %ux%u; getPreviewDimen answered %ux%u",
                                 static_cast<unsigned long long>(index + 1), width, height,
                                 dimen_width, dimen_height);
  }
}

void NoteRegistration(tools::EventKind kind, uint64_t thread) {
  HandlerLog& log = Found().handlers[kind];
  log.registering_thread.store(thread, kRelaxed);
  // Registering again ends the cleared state, so calls to the new handler are not taken for late
  // ones.
  log.cleared.store(false, kRelaxed);
}

void NoteCleared(tools::EventKind kind, int64_t returned_ns) {
  HandlerLog& log = Found().handlers[kind];
  log.cleared_at_ns.store(returned_ns, kRelaxed);
  log.cleared.store(true, kRelaxed);
}

void CheckHandlerCall(tools::EventKind kind, uint64_t thread, int64_t arrival_ns) {
  Findings& found = Found();
  HandlerLog& log = found.handlers[kind];
  found.event_threads.Examined();
  // Only the latest registration of each kind is remembered. Running on its thread is a note, not
  // a failure.
  if (thread == log.registering_thread.load(kRelaxed)) {
    log.calls_on_registering_thread.fetch_add(1, kRelaxed);
    found.event_threads.Note("%s ran on the thread that registered it", tools::kHandlerNames[kind]);
  }
  // A call that comes while the clear slot is still running is not late: NoteCleared sets this
  // only after the return.
  if (log.cleared.load(kRelaxed)) {
    log.calls_after_clear.fetch_add(1, kRelaxed);
    found.events_after_clear.Note(
        "%s ran %.3f ms after its clear slot returned", tools::kHandlerNames[kind],
        static_cast<double>(arrival_ns - log.cleared_at_ns.load(kRelaxed)) * 1e-6);
  }
}

}  // namespace kavro::inspector
