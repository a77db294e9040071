/* The replay runtime: an XR runtime that answers from a capture of a
 * recorded session (docs/capture-format.md), so that a session recorded on
 * the glasses plays again through the real library on a desktop.
 *
 * It is built as libQvsRuntime.so in a folder of its own and put where the
 * library looks for its runtime; the environment variable
 * KAVRO_REPLAY_CAPTURE names the capture, read at the first entry point
 * call. The entry points answer the recorded API version and runtime
 * description, and the environment call fills the slots the recorded
 * runtime filled (reserved slots stay empty). Then:
 *
 * - The clock shift is the replay's boot clock at its first environment call
 *   minus the recording's start (the header's boot time, taken at the
 *   recorded environment call).
 * - Pose slots that take a time stamp answer for the asked stamp less the
 *   shift, from the answers recorded between the same recentres and
 *   tracker changes as the read (never blended across one): a recorded stamp gives its recorded
 * pose bit for bit, any other stamp the pose interpolated between the recorded neighbours (linear
 *   position, normalised linear blend of the orientations), a stamp outside
 *   the recorded ones the first or last pose.
 * - Every other slot answers in recorded call order per slot and per the
 *   values of its arguments that are no pointers (the configuration key, a
 *   hand index): its result, and what the runtime wrote through its
 *   pointers; a buffer recorded without its bytes is left untouched. The
 *   vsync stamps are shifted to the replay's clock. More calls than
 *   recorded get the last answer again.
 * - Events and camera frames come from threads of the replay runtime, one
 *   per kind, at their recorded times shifted to the replay's clock (and
 *   never sooner after their registration than in the recording), while
 *   the library has their handler registered: the deliveries that followed
 *   the recording's k-th registration (for frames, its k-th preview start)
 *   follow the replay's k-th; a clear (a stop) ends them.
 *
 * The report is text, one item a line, fields separated by one space, the
 * last field of a line free text (escaped as the inspector's report is:
 * bytes below 0x20, 0x7f and above, and the backslash as \xHH):
 *
 *   kavro-replay-report 1
 *   capture.file PATH
 *   capture.loaded yes|no
 *   capture.error TEXT                   only when not loaded: why
 *   capture.format MAJOR.MINOR
 *   capture.recorder TEXT
 *   capture.runtime_name TEXT
 *   capture.runtime_author TEXT
 *   capture.api_version N
 *   capture.settings TEXT                the settings it was recorded with
 *   capture.start_ns N                   the recording's start, on its boot clock
 *   capture.duration_ns N                from the start to the latest record's time
 *   capture.records N                    whole records read, the header included
 *   capture.ending clean|cut|corrupt     how the file ended: a cut or corrupt capture
 *                                        replays up to the cut
 *   capture.ending_offset N              cut or corrupt: where the unreadable rest begins
 *   capture.ending_message TEXT          cut or corrupt: what was found there
 *   capture.vsync_hz N                   the recorded display's rate: 1 s over the median
 *                                        interval of the recorded vsync stamps (only
 *                                        with two or more)
 *   capture.frame_size WxH               the first recorded camera frame's size (only
 *                                        with frames)
 *   capture.dropped CALLS EVENTS FRAMES  records the recorder's full queue dropped
 *   clock.shift_ns N                     once the environment call fixed it
 *   timing.source capture|replay         capture: each call takes as long as its
 *                                        recorded call did (KAVRO_REPLAY_TIMING unset),
 *                                        so timing checks judge the recorded runtime;
 *                                        replay: calls answer at once
 *   slots.filled N                       callable slots the replay filled
 *   slot INDEX NAME RECORDED ASKED       every slot the capture recorded or the
 *                                        replay was asked: calls recorded, calls asked
 *   stream KIND RECORDED DELIVERED SKIPPED DUE
 *                                        usb_status, brightness, sensor, rotation,
 *                                        camera_frames: deliveries recorded, delivered,
 *                                        passed over, and still to come in the open
 *                                        epoch (the one in flight included), so that
 *                                        RECORDED = DELIVERED + SKIPPED + DUE at any
 *                                        moment. Skipped: an epoch that is over or not
 *                                        opened (yet), no handler registered when its
 *                                        time came, a frame whose bytes do not read.
 *                                        Once the session cleared its handlers and
 *                                        stopped the preview, DUE is 0.
 *   miss WHAT INDEX NAME COUNT TEXT      where the replay asked for what the capture
 *                                        does not hold, per kind and slot, with the
 *                                        first such call in words:
 *                                          slot_not_recorded: a slot the recording never
 *                                            called (zero answer, nothing written)
 *                                          beyond_recorded: more calls than recorded
 *                                            (the last answer again)
 *                                          arguments_not_recorded: arguments (a key, a
 *                                            hand) never recorded (zero answer)
 *                                          pose_outside_range: a time stamp before or
 *                                            after the recorded ones of its segment
 *                                            (clamped), or a segment without answers
 *                                            (nothing written): a recentre or a
 *                                            tracker change splits the pose tracks
 *   end
 */
#ifndef KAVRO_REPLAY_REPLAY_REPORT_H
#define KAVRO_REPLAY_REPLAY_REPORT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the report as it stands into buffer: at most capacity - 1 bytes
 * and a terminating zero (nothing when capacity is 0). Returns the report's
 * whole length without the terminator, so that a caller whose buffer was too
 * small can call again with a larger one. Any thread, at any time; the
 * first call reads the capture if no entry point did yet. */
__attribute__((visibility("default"))) size_t kavroReplayReport(char* buffer, size_t capacity);

typedef size_t (*KavroReplayReportFn)(char* buffer, size_t capacity);

/* How many deliveries of a kind ("usb_status", "brightness", "sensor",
 * "rotation", "camera_frames", as the report's stream lines name them) the
 * open epoch still holds: the recorded deliveries that followed the
 * recording's registration (or preview start) matching the replay's latest
 * one and are neither delivered nor skipped yet, a delivery whose handler
 * is still running included. 0 when the kind's epoch is closed or before the
 * environment call; -1 for an unknown kind. A host that wants the replay to
 * deliver what the recording delivered before a clear or a stop waits for
 * 0 before it clears or stops. Any thread, at any time; the first call
 * reads the capture if no entry point did yet. */
__attribute__((visibility("default"))) long long kavroReplayDeliveriesDue(const char* kind);

typedef long long (*KavroReplayDeliveriesDueFn)(const char* kind);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_REPLAY_REPLAY_REPORT_H */
