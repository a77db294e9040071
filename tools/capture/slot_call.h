// A slot call as a recording wrapper describes it to the recorder: built on
// the calling thread's stack, after the slot returned, and handed to
// Recorder::Append, which copies what it refers to. Nothing here allocates
// but ToValue, which producers do not use.
//
//   SlotCall call(KAVRO_SLOT_getHeadPose, begin_ns, end_ns);
//   call.AddArguments(time_ns, pose);           // int64 and a pointer
//   call.SetResult(ValueOf(result));
//   call.AddOutput(1, pose, sizeof(RuntimePose));
//   recorder->Append(call);
#ifndef KAVRO_CAPTURE_SLOT_CALL_H
#define KAVRO_CAPTURE_SLOT_CALL_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "tools/capture/capture_records.h"

namespace kavro::capture {

// The slot list's slots take at most three parameters.
inline constexpr int kMaxArguments = 4;
inline constexpr int kMaxOutputs = 4;
// Text arguments are recorded up to this many bytes.
inline constexpr uint32_t kMaxTextBytes = 4096;

// A value as the producer hands it over. A text refers to the caller's
// string until Append returns. (No member initialisers: a SlotCall's arrays
// of them stay unwritten until used, which the hot path feels.)
struct ValueRef {
  ValueKind kind;
  uint64_t bits;  // kInteger: the int64's bits; kFloat: the float's 32 bits
  const char* text;
  uint32_t text_length;
};

inline ValueRef Integer(int64_t value) {
  return ValueRef{ValueKind::kInteger, static_cast<uint64_t>(value), nullptr, 0};
}
inline ValueRef Float(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return ValueRef{ValueKind::kFloat, bits, nullptr, 0};
}
// A NUL-terminated string argument; null becomes the null value.
inline ValueRef Text(const char* text) {
  if (text == nullptr) return ValueRef{ValueKind::kNull, 0, nullptr, 0};
  return ValueRef{ValueKind::kText, 0, text, static_cast<uint32_t>(strnlen(text, kMaxTextBytes))};
}
// A buffer or handler pointer: only whether it was null is recorded.
inline ValueRef PointerMark(bool is_null) {
  return ValueRef{is_null ? ValueKind::kNull : ValueKind::kPointer, 0, nullptr, 0};
}

// The value of an argument or result by its C type, as the slot list
// declares it: integers and enums; float; const char* as a text; any other
// pointer (char* output buffers, records, handlers) as a pointer mark.
template <typename T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
ValueRef ValueOf(T value) {
  return Integer(static_cast<int64_t>(value));
}
inline ValueRef ValueOf(float value) { return Float(value); }
inline ValueRef ValueOf(const char* text) { return Text(text); }
template <typename T>
ValueRef ValueOf(T* pointer) {
  return PointerMark(pointer == nullptr);
}

// The value a ValueRef stands for as a record holds it (and the reader gives
// it back): the kind's own member only, a text copied. It allocates: for the
// writer and the replay, never for a producer.
inline Value ToValue(const ValueRef& ref) {
  Value value;
  value.kind = ref.kind;
  switch (ref.kind) {
    case ValueKind::kInteger:
      value.integer = static_cast<int64_t>(ref.bits);
      break;
    case ValueKind::kFloat:
      value.float_bits = static_cast<uint32_t>(ref.bits);
      break;
    case ValueKind::kText:
      value.text.assign(ref.text, ref.text_length);
      break;
    default:
      break;
  }
  return value;
}

class SlotCall {
 public:
  SlotCall(int slot, int64_t begin_ns, int64_t end_ns)
      : slot_(static_cast<uint16_t>(slot)), begin_ns_(begin_ns), end_ns_(end_ns) {}

  // Arguments in parameter order; beyond kMaxArguments they are left out.
  void AddArgument(const ValueRef& value) {
    if (argument_count_ < kMaxArguments) arguments_[argument_count_++] = value;
  }
  template <typename... A>
  void AddArguments(A... arguments) {
    (AddArgument(ValueOf(arguments)), ...);
  }
  void SetResult(const ValueRef& value) {
    result_ = value;
    has_result_ = true;
  }
  // The bytes the runtime wrote through argument `argument`, read by Append
  // (none when bytes is null).
  void AddOutput(uint32_t argument, const void* bytes, uint32_t size) {
    if (output_count_ < kMaxOutputs) {
      outputs_[output_count_++] = {argument, bytes, bytes != nullptr ? size : 0, true};
    }
  }
  // A pass-through buffer whose bytes are not recorded.
  void AddOutputNotRecorded(uint32_t argument) {
    if (output_count_ < kMaxOutputs) outputs_[output_count_++] = {argument, nullptr, 0, false};
  }

  struct OutputRef {
    uint32_t argument;
    const void* bytes;
    uint32_t size;  // 0 when not recorded
    bool recorded;
  };
  uint16_t slot() const { return slot_; }
  int64_t begin_ns() const { return begin_ns_; }
  int64_t end_ns() const { return end_ns_; }
  int argument_count() const { return argument_count_; }
  const ValueRef& argument(int i) const { return arguments_[i]; }
  const ValueRef* arguments() const { return arguments_; }
  bool has_result() const { return has_result_; }
  const ValueRef& result() const { return result_; }
  int output_count() const { return output_count_; }
  const OutputRef& output(int i) const { return outputs_[i]; }
  const OutputRef* outputs() const { return outputs_; }

 private:
  uint16_t slot_;
  int64_t begin_ns_;
  int64_t end_ns_;
  int argument_count_ = 0;
  bool has_result_ = false;
  int output_count_ = 0;
  // Only the first argument_count_ and output_count_ entries are ever read.
  ValueRef arguments_[kMaxArguments];
  ValueRef result_;
  OutputRef outputs_[kMaxOutputs];
};

// Event words: int32 values sign-extended, pointer-sized words as they are.
inline uint64_t EventWord(int32_t value) {
  return static_cast<uint64_t>(static_cast<int64_t>(value));
}
inline uint64_t EventWord(const void* word) { return reinterpret_cast<uintptr_t>(word); }

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_SLOT_CALL_H
