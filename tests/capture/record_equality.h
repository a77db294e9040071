// Field-by-field equality of the capture's records, for the tests'
// comparisons of what was written with what was read.
#ifndef KAVRO_TESTS_CAPTURE_RECORD_EQUALITY_H
#define KAVRO_TESTS_CAPTURE_RECORD_EQUALITY_H

#include <ostream>

#include "tools/capture/capture_records.h"

namespace kavro::capture {

// Compares two records member by member, so that a test can match whole vectors of them with one
// EXPECT_EQ. A slot call's comparison rests on those of Value and Output, which its argument and
// output lists apply in order. Floats compare by their bits: a NaN equals itself, and 0 differs
// from -0. The operators stand in the records' own namespace, where argument-dependent lookup
// finds them from inside std::vector and gtest.
inline bool operator==(const Value& a, const Value& b) {
  return a.kind == b.kind && a.integer == b.integer && a.float_bits == b.float_bits &&
         a.text == b.text;
}
inline bool operator==(const Output& a, const Output& b) {
  return a.argument == b.argument && a.recorded == b.recorded && a.bytes == b.bytes;
}
inline bool operator==(const SlotCallRecord& a, const SlotCallRecord& b) {
  return a.slot == b.slot && a.thread == b.thread && a.begin_ns == b.begin_ns &&
         a.duration_ns == b.duration_ns && a.arguments == b.arguments && a.result == b.result &&
         a.outputs == b.outputs;
}
inline bool operator==(const EventRecord& a, const EventRecord& b) {
  return a.kind == b.kind && a.thread == b.thread && a.time_ns == b.time_ns && a.words == b.words;
}
// The stored length is the file's business, not the frame's.
inline bool operator==(const CameraFrameRecord& a, const CameraFrameRecord& b) {
  return a.thread == b.thread && a.time_ns == b.time_ns && a.size == b.size && a.width == b.width &&
         a.height == b.height && a.value == b.value && a.index == b.index &&
         a.encoding == b.encoding && a.null_frame == b.null_frame && a.data == b.data;
}

// gtest prints the values of a failed comparison through this operator and the two below; without
// one it falls back to a dump of the object's raw bytes.
inline std::ostream& operator<<(std::ostream& out, const SlotCallRecord& c) {
  return out << "slot call " << c.slot << " at " << c.begin_ns << " (" << c.arguments.size()
             << " arguments, " << c.outputs.size() << " outputs)";
}
inline std::ostream& operator<<(std::ostream& out, const EventRecord& e) {
  return out << "event " << static_cast<int>(e.kind) << " at " << e.time_ns;
}
inline std::ostream& operator<<(std::ostream& out, const CameraFrameRecord& f) {
  return out << "frame " << f.index << " at " << f.time_ns << ", " << f.size << " bytes";
}

}  // namespace kavro::capture

#endif  // KAVRO_TESTS_CAPTURE_RECORD_EQUALITY_H
