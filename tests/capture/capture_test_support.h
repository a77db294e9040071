// Shared pieces of the capture tests: scratch files, a sample capture that
// holds every record kind, and reading a whole capture back.
#ifndef KAVRO_TESTS_CAPTURE_CAPTURE_TEST_SUPPORT_H
#define KAVRO_TESTS_CAPTURE_CAPTURE_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/capture_reader.h"
#include "tools/capture/capture_settings.h"
#include "tools/capture/recorder.h"

namespace capture_test {

// A path in the test process's scratch folder (rig/scratch_folder.h), which
// is removed when its tests end.
std::string ScratchPath(const std::string& name);
std::vector<uint8_t> FileBytes(const std::string& path);
void WriteFile(const std::string& path, const uint8_t* data, size_t size);

// Settings from a text that must parse.
kavro::capture::Settings SettingsFrom(const std::string& text);

// The runtime identity the sample captures record.
kavro::capture::SessionInfo SampleSession();

// Values and outputs of slot calls, as the reader gives them back.
kavro::capture::Value IntegerValue(int64_t v);
kavro::capture::Value FloatBits(uint32_t bits);
kavro::capture::Value TextValue(const std::string& text);
kavro::capture::Value Mark(kavro::capture::ValueKind kind);  // kPointer or kNull
kavro::capture::Output Bytes(uint32_t argument, std::vector<uint8_t> bytes);
kavro::capture::Output NotRecorded(uint32_t argument);

// A 64x48 NV21 frame: a smooth pattern (deflates well) or noise (does not).
std::vector<uint8_t> PatternFrame(int seed);
std::vector<uint8_t> NoiseFrame(int seed);

// The records of the sample capture, as the reader should give them back
// (threads: the writing thread's id).
struct Sample {
  std::vector<kavro::capture::SlotCallRecord> calls;
  std::vector<kavro::capture::EventRecord> events;
  std::vector<kavro::capture::CameraFrameRecord> frames;  // data: the frame's bytes
};
// Slot calls of every value kind (outputs recorded and not), events of every
// kind, and camera frames: a smooth NV21 one, a noisy one, a smooth one that
// is not NV21-sized and a null one.
Sample SampleRecords();

// Writes and closes a capture of the sample records, interleaved: call,
// event, frame, call, event, frame... then the remaining calls.
Sample WriteSample(const std::string& path, const std::string& settings = "on");

struct ReadBack {
  kavro::capture::HeaderRecord header;
  std::vector<kavro::capture::Record> records;  // after the header
  kavro::capture::Ending ending = kavro::capture::Ending::kNotYet;
  uint64_t ending_offset = 0;
  std::string message;
};
// Reads a whole capture; fails the test when it cannot be opened.
ReadBack ReadAll(const std::string& path);
ReadBack ReadAll(const std::vector<uint8_t>& bytes);

}  // namespace capture_test

#endif  // KAVRO_TESTS_CAPTURE_CAPTURE_TEST_SUPPORT_H
