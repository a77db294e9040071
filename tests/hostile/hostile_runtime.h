// A hostile runtime: a runtime API table whose slots do what a careless or
// broken runtime might. Text slots fill the whole buffer without a
// terminator, answer negative or huge lengths, or write nothing;
// getConfigByName reports more bytes than the capacity; pose slots write NaN
// and infinities; integer slots answer 2 or -1; the registration slots keep
// the handlers so a test can call them from any thread, at any time (after a
// clearing too), with any user-data word.
//
// The slots take no lock and record nothing, so they add no ordering between
// the threads that call them: a race in the library stays visible to
// ThreadSanitizer. Behaviours are set before the threads that call the slots
// start (thread creation orders them); the answers a test changes while
// threads run are atomics.
#ifndef KAVRO_TESTS_HOSTILE_HOSTILE_RUNTIME_H
#define KAVRO_TESTS_HOSTILE_HOSTILE_RUNTIME_H

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "kavroxr/runtime_api.h"

namespace hostile {

// What a text slot (getGlassName and the other 50-byte texts, getDebugInfo,
// getConfigByName) writes into the buffer it is given.
enum class Fill {
  kTerminated,   // bytes, cut to capacity - 1, then a zero
  kWholeBuffer,  // bytes repeated over every byte of the capacity, no zero
  kAsGiven,      // bytes cut at the capacity, nothing added
  kNothing,      // the buffer is not touched
};

struct TextBehaviour {
  std::string bytes = "hostile";
  Fill fill = Fill::kTerminated;
  // The length the slot answers; empty: the number of bytes it wrote.
  std::optional<int32_t> length;
};

// One text slot, by slot index (KAVRO_SLOT_getGlassName, ...). For
// KAVRO_SLOT_getConfigByName the behaviour serves every key.
void SetText(int slot, TextBehaviour behaviour);
// The capacity the library passed in the slot's last call (-1 before any)
// and the key of the last getConfigByName call.
int32_t LastCapacity(int slot);
std::string LastConfigKey();
// How often a slot was called.
int Calls(int slot);

// What every pose slot writes into the record (all of it, or nothing).
void SetPose(std::optional<RuntimePose> pose);
// Instead, poses that follow from the time stamp, so a reader can tell a
// whole pose from a torn one: see TimedPose.
void SetTimedPoses(bool timed);
// The pose a pose slot writes for time t in timed mode; the derived pose
// (getHeadPosePys) is its negation. Exact in float for |t| < 2^23.
RuntimePose TimedPose(int64_t t, bool derived);

// The answer of an integer slot (isUsbConnect, isPreviewing,
// getGlassBrightness, getSlamState, getTrackingHandNum, ...). Atomic.
void SetInt(int slot, int32_t answer);
// The vsync time stamp the next getVsyncData calls answer. Atomic.
void SetVsync(int64_t timestamp);
// Each getVsyncData call answers the previous answer plus step. Atomic.
void SetVsyncStep(int64_t step);
// What getPreviewDimen writes.
void SetPreviewDimen(uint16_t width, uint16_t height);

// The handlers the library registered (null before its registration). A
// clearing slot keeps them: a hostile runtime goes on calling.
KavroUsbStatusHandler UsbHandler();
KavroGlassBrightHandler BrightHandler();
KavroSensorHandler SensorHandler();
KavroRotationHandler RotationHandler();
KavroCameraDataHandler CameraHandler();

// A new table with every slot filled (reserved slots stay null), installed
// as runtimeApi and kept for the process.
RuntimeApi* Install();

}  // namespace hostile

#endif  // KAVRO_TESTS_HOSTILE_HOSTILE_RUNTIME_H
