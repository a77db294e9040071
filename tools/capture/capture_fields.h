// The field numbers of capture.proto, for the recorder's encoder and the
// reader. capture.proto is the reference; the protoc test decodes a capture
// written with these numbers by the field names there.
#ifndef KAVRO_CAPTURE_CAPTURE_FIELDS_H
#define KAVRO_CAPTURE_CAPTURE_FIELDS_H

#include <cstdint>

namespace kavro::capture::fields {

// Capture
inline constexpr uint32_t kCaptureRecord = 1;

// Record: the field of each kind.
enum RecordField : uint32_t {
  kRecordHeader = 1,
  kRecordSlotCall = 2,
  kRecordEvent = 3,
  kRecordCameraFrame = 4,
  kRecordDrops = 5,
  kRecordEnd = 6,
};
// Record: the CRC-32C of the record's bytes before this field, which ends
// the record (format 1.1 on).
inline constexpr uint32_t kRecordChecksum = 15;

enum HeaderField : uint32_t {
  kHeaderMagic = 1,
  kHeaderFormatMajor = 2,
  kHeaderFormatMinor = 3,
  kHeaderRecorder = 4,
  kHeaderBootTime = 5,
  kHeaderWallTime = 6,
  kHeaderProcessId = 7,
  kHeaderApiVersion = 8,
  kHeaderRuntimeInfo = 9,
  kHeaderRuntimeName = 10,
  kHeaderRuntimeAuthor = 11,
  kHeaderSettings = 12,
  kHeaderFilledSlot = 13,
};

enum ValueField : uint32_t {
  kValueInteger = 1,
  kValueFloatBits = 2,
  kValueText = 3,
  kValuePointer = 4,
  kValueNull = 5,
};

enum OutputField : uint32_t {
  kOutputArgument = 1,
  kOutputBytes = 2,
  kOutputNotRecorded = 3,
};

enum SlotCallField : uint32_t {
  kSlotCallSlot = 1,
  kSlotCallThread = 2,
  kSlotCallBegin = 3,
  kSlotCallDuration = 4,
  kSlotCallArgument = 5,
  kSlotCallResult = 6,
  kSlotCallOutput = 7,
};

enum EventField : uint32_t {
  kEventKind = 1,
  kEventThread = 2,
  kEventTime = 3,
  kEventWord = 4,
};

enum CameraFrameField : uint32_t {
  kFrameThread = 1,
  kFrameTime = 2,
  kFrameSize = 3,
  kFrameWidth = 4,
  kFrameHeight = 5,
  kFrameValue = 6,
  kFrameIndex = 7,
  kFrameEncoding = 8,
  kFrameData = 9,
  kFrameNull = 10,
};

enum DropsField : uint32_t {
  kDropsTime = 1,
  kDropsSlotCalls = 2,
  kDropsEvents = 3,
  kDropsCameraFrames = 4,
};

enum EndField : uint32_t {
  kEndTime = 1,
  kEndRecords = 2,
  kEndSlotCalls = 3,
  kEndEvents = 4,
  kEndCameraFrames = 5,
  kEndFramesSkipped = 6,
  kEndDroppedSlotCalls = 7,
  kEndDroppedEvents = 8,
  kEndDroppedCameraFrames = 9,
  kEndIncomplete = 10,
};

}  // namespace kavro::capture::fields

#endif  // KAVRO_CAPTURE_CAPTURE_FIELDS_H
