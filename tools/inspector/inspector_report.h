/* The inspecting runtime's report: what the inspected runtime filled, how
 * fast each slot answered, and which parts of the runtime contract its
 * answers kept.
 *
 * The inspecting runtime is built as libQvsRuntime.so and put where the
 * library looks for the XR runtime. The runtime under inspection sits beside
 * it as libQvsRuntimeInspected.so (or at the path in the environment
 * variable KAVRO_INSPECTED_RUNTIME, when set and not empty). The three entry
 * points are forwarded; after the environment call every slot the runtime
 * filled holds a wrapper, and every handler the library registers reaches
 * the library through one. A wrapper times the call on the boot clock,
 * checks the answer and passes it on unchanged; the runtime writes into
 * guarded copies of the library's buffers, whose bytes within their
 * capacity go back unchanged.
 *
 * Two deviations are unavoidable: when the inspected runtime lacks
 * "getKavroXRAPIVersion", the inspector answers 0 (the library then logs
 * "version-0" where it would have logged nothing); and the handlers the
 * runtime receives are the inspector's, which call the library's with the
 * very arguments they were given.
 *
 * The report is text, one item a line, fields separated by one space, the
 * last field of a line free text (escaped: bytes below 0x20, 0x7f and above,
 * and the backslash as \xHH, so that every item is one line):
 *
 *   kavro-inspector-report 1
 *   runtime.file PATH                     where the runtime was looked for (once
 *                                         an entry point was called)
 *   runtime.loaded yes|no
 *   runtime.load_error TEXT               only when not loaded
 *   runtime.api_version N                 only when the entry point answered
 *   runtime.name TEXT                     up to the terminator, or all 64 bytes
 *   runtime.author TEXT
 *   runtime.environment_calls N
 *   runtime.environment_call_ns N         the last environment call's duration
 *   runtime.slots_filled N                callable slots filled
 *   runtime.reserved_filled N             reserved slots holding something
 *   recording.state off|waiting|on|failed|closed
 *                                         the recording mode (recording_mode.h): off
 *                                         when the capture settings ask for none,
 *                                         waiting for the environment call, on,
 *                                         failed (see recording.error), closed
 *                                         (the end record is written)
 *   recording.settings TEXT               the capture settings in effect
 *   recording.file PATH                   the capture, once its place is known
 *   recording.error TEXT                  why there is no recording, or the first
 *                                         write error
 *   recording.written CALLS EVENTS FRAMES records in the file so far, per kind
 *   recording.dropped CALLS EVENTS FRAMES records the full queue dropped, per kind
 *   slot INDEX NAME filled|empty CALLS MEDIAN_NS P99_NS MAX_NS THREADS
 *   slot_histogram NAME LOW-HIGH:COUNT ...
 *   handler NAME CALLS MEDIAN_NS P99_NS MAX_NS THREADS
 *   handler_histogram NAME LOW-HIGH:COUNT ...
 *   figure NAME VALUE
 *   check NAME passed|warned|failed|not_applicable TEXT
 *   note NAME TEXT
 *   end
 *
 * - `slot` lines: one per callable slot in index order (reserved slots have
 *   none). Times are nanoseconds on the boot clock; the median and the 99th
 *   percentile come from a histogram of eight buckets an octave (within 7%),
 *   the maximum is exact; all three are 0 without calls. THREADS is 0 (no
 *   call), 1 (every call on one thread) or 2 (several threads).
 * - `slot_histogram` and `handler_histogram` lines: after the line of each
 *   slot or handler that was called, the histogram its figures come from:
 *   every bucket that holds calls, shortest first, as LOW-HIGH:COUNT, COUNT
 *   calls that took from LOW nanoseconds up to but not including HIGH. The
 *   buckets are fixed: one per nanosecond below 8 ns, then eight per
 *   power of two, from 2^k to 2^k * 9/8, 2^k * 10/8, ... up to 2^(k+1)
 *   (so 1024-1152, 1152-1280, ..., 1920-2048), up to 2^43 ns; the last
 *   bucket, 2^43 * 15/16 up to 2^43, also holds every longer call. The
 *   counts add up to CALLS.
 * - `handler` lines: the five handlers the library registers
 *   (onUsbStatusUpdate, onGlassBrightUpdate, onSensorUpdate, onRotationUpdate,
 *   onCameraDataUpdate): how often the runtime called them and how long the
 *   library's handler took.
 * - `figure` lines: camera_frames (the frames the runtime sent), and when
 *   measured vsync_rate_hz and vsync_period_ns (from the runtime's own
 *   stamps) and camera_fps (from the frames' arrival within each preview).
 * - `check` lines: every check, always in the same order, with its status
 *   and a text: for a failed check how many answers broke the contract and
 *   the first offending values, for a warned one (a bound crossed that
 *   fails a session only when the user asks) the offending values, for a
 *   check not applicable why (the slot is
 *   not filled, was never called, ...). A `note` line of the same NAME may
 *   follow: something worth knowing that is no failure.
 *
 * The checks, by NAME:
 *   entry_points            the three entry points resolve with their C names
 *                           (a missing one found only as a C++ name is named)
 *   runtime_info            name and author terminated within their 64 bytes
 *   per_frame_slots         notes which of the slots the library calls every
 *                           frame are empty (never fails)
 *   timing.SLOT             for each per-frame slot (getHeadPose,
 *                           getHeadPosePys, getVsyncData,
 *                           prepareTrackingHandNum, getTrackingHandNum,
 *                           getTrackingHandPinchState,
 *                           getTrackingHandSkeletonCAM): the 99th percentile
 *                           at most 1 ms (judged from 100 calls on) and the
 *                           maximum at most one frame period of the
 *                           runtime's measured vsync rate; a warning above
 *                           250 us at the 99th percentile; with
 *                           KAVRO_INSPECTOR_TIMING=note (or =warn) in the
 *                           environment a crossed failure bound is a warning
 *   timing.SLOT             for each lifecycle slot (the trackers' open and
 *                           close, startCameraPreview and stopCameraPreview,
 *                           the handlers' registrations and clears): the
 *                           maximum at most its failure level
 *                           (lifecycle_bounds.h; above its warning level it
 *                           warns), judged whatever KAVRO_INSPECTOR_TIMING
 *                           says (the levels lie far above a preempted call)
 *   pose.SLOT               for each pose slot: every float finite, the
 *                           orientation of unit length within 1e-3; a record
 *                           the runtime left untouched is not judged, an
 *                           all-zero record is noted ("no pose")
 *   vsync.order             the stamps never decrease
 *   vsync.clock             the stamps are the boot clock's latest vsync: none
 *                           later than its call's return, none more than
 *                           three periods (of the measured rate, or of 30 Hz
 *                           without one in range) before its call, and they
 *                           advance over calls more than that apart; not
 *                           applicable with KAVRO_INSPECTOR_REPLAYED_STAMPS=1
 *                           (a replay's recorded stamps)
 *   vsync.rate              the rate measured from the stamps is 30 to 240 Hz
 *                           (not applicable when vsync.clock failed)
 *   text.SLOT               for each text slot: a terminator within the
 *                           capacity, which the library needs, since it hands
 *                           the text on as a C text (keeping capacity - 1
 *                           bytes of one without); a returned length that
 *                           disagrees with the text is noted
 *   config                  getConfigByName never reports more bytes than
 *                           the capacity (0 or less is "no data"), and the
 *                           calibration file ("ag_calib"), which the library
 *                           hands on as a C text, has a terminator within it
 *                           (the other keys go on by their count and may
 *                           fill their buffer)
 *   buffers                 no write past the end of a buffer or record the
 *                           runtime writes through (guarded_buffers.h): the
 *                           texts, the configuration buffers, the records
 *                           (RuntimeInfo's included),
 *                           the pass-through buffers of a declared size
 *                           (KAVRO_INSPECTOR_BUFFERS, else the capture
 *                           settings' byte counts); the failure names the
 *                           slot, the capacity and the furthest byte changed
 *   camera.preview          frames arrive only between the start of
 *                           startCameraPreview and the return of
 *                           stopCameraPreview
 *   camera.frame_size       a frame holds the NV21 size of its width and
 *                           height (w * h * 1.5)
 *   camera.dimensions       a frame's width and height are the last ones
 *                           getPreviewDimen answered
 *   java.pending_exception  the runtime's calls that receive a JNI env (the
 *                           environment call) return with no Java exception
 *                           pending (the exception's class is named; it is
 *                           left pending as the runtime left it)
 *   camera.first_frame      the first frame after each call of
 *                           startCameraPreview within 1 s plus two frame
 *                           periods (event_timing.h)
 *   events.first_sample     the sensor and the rotation stream's first sample
 *                           after each registration within 400 ms plus two
 *                           sample periods (Android's bound)
 *   events.threads          handlers run on threads other than the
 *                           registering one (noted otherwise; never fails)
 *   events.after_clear      warns of brightness, sensor or rotation events
 *                           after clearOnGlassBrightUpdate or
 *                           clearOnSensorUpdate returned (the library
 *                           tolerates them; never fails)
 */
#ifndef KAVRO_INSPECTOR_INSPECTOR_REPORT_H
#define KAVRO_INSPECTOR_INSPECTOR_REPORT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the report as it stands into buffer: at most capacity - 1 bytes
 * and a terminating zero (nothing when capacity is 0). Returns the report's
 * whole length without the terminator, so that a caller whose buffer was too
 * small can call again with a larger one. Any thread, at any time. */
__attribute__((visibility("default"))) size_t kavroInspectorReport(char* buffer, size_t capacity);

typedef size_t (*KavroInspectorReportFn)(char* buffer, size_t capacity);

/* What the calling thread is calling through the inspector at this moment,
 * the innermost call first: the name of a slot (*kind 1), of a library
 * handler the runtime called (2), or of an entry point (3, the load of the
 * runtime at the first one included); null, and *kind 0, when none. kind may
 * be null. It reads the calling thread's own mark without a lock or an
 * allocation: a fatal-signal handler may call it to name the call the signal
 * interrupted. */
__attribute__((visibility("default"))) const char* kavroInspectorCallInProgress(int* kind);

typedef const char* (*KavroInspectorCallInProgressFn)(int* kind);

/* The library handler the calling thread last called for the runtime (an
 * event it delivered), null when none: a crash on a runtime's own thread
 * says which stream it served. Read as kavroInspectorCallInProgress. */
__attribute__((visibility("default"))) const char* kavroInspectorLastHandler(void);

typedef const char* (*KavroInspectorLastHandlerFn)(void);

/* Every thread's call through the inspector, for a watchdog on another
 * thread: one line per thread that called through it and still runs,
 *   TID RETURNS KIND SINCE_NS NAME
 * its kernel id, the calls that returned on it so far, its innermost call
 * now (KIND as above; 0 and NAME "-" between calls) and since when on the
 * boot clock (between calls: the last return). Written as
 * kavroInspectorReport writes; returns the whole length. Any thread. */
__attribute__((visibility("default"))) size_t kavroInspectorCallsInProgress(char* buffer,
                                                                            size_t capacity);

typedef size_t (*KavroInspectorCallsInProgressFn)(char* buffer, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_INSPECTOR_INSPECTOR_REPORT_H */
