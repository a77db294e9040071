// A slot call as the inspector's slot wrappers hand it to a session
// observer and a recording hands it to the recorder: built on the calling
// thread's stack after the slot returned, and copied by Recorder::Append
// into its queue (what it refers to is read there and then), and rebuilt
// over the queued bytes by the recorder's writer, which encodes it. Nothing
// here allocates but ToValue, which producers do not use.
//
//   SlotCall call(KAVRO_SLOT_getHeadPose, begin_ns, end_ns, thread);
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
#include "tools/foundation/boot_clock.h"
#include "tools/foundation/slot_model.h"

namespace kavro::capture {

// As many arguments and outputs as a slot of the slot list has.
inline constexpr int kMaxArguments = tools::kMaxParameters;
inline constexpr int kMaxOutputs = tools::kMaxOutputs;
// Text arguments are recorded up to this many bytes.
inline constexpr uint32_t kMaxTextBytes = 4096;

// A value as the producer hands it over. A text refers to the caller's
// string until Append returns. (No member initialisers: a SlotCall's arrays
// of them stay unwritten until used, which the hot path feels.)
struct ValueRef {
  ValueKind kind;
  uint64_t bits;  // kInteger: the int64's bits; kFloat: the float's 32 bits; kPointer:
                  // the address (for an observer: a capture records none)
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
inline ValueRef PointerMark(const void* pointer) {
  return ValueRef{pointer == nullptr ? ValueKind::kNull : ValueKind::kPointer,
                  reinterpret_cast<uintptr_t>(pointer), nullptr, 0};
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
  return PointerMark(reinterpret_cast<const void*>(pointer));
}

// The value a ValueRef stands for as a record holds it (and the reader gives
// it back): the kind's own member only, a text copied. It allocates: for the
// replay, never for a producer.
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
  // thread: the id of the thread that made the call (tools::CurrentThreadId,
  // never 0), recorded as the call's thread; 0: the thread that appends it.
  SlotCall(int slot, int64_t begin_ns, int64_t end_ns, uint64_t thread = 0)
      : slot_(static_cast<uint16_t>(slot)), begin_ns_(begin_ns), end_ns_(end_ns), thread_(thread) {}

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
      outputs_[output_count_++] = {argument, bytes, bytes != nullptr ? size : 0, true, false};
    }
  }
  // A pass-through buffer whose bytes are not recorded.
  void AddOutputNotRecorded(uint32_t argument) {
    if (output_count_ < kMaxOutputs) {
      outputs_[output_count_++] = {argument, nullptr, 0, false, false};
    }
  }
  // A pass-through buffer, whose size only the runtime and the app know:
  // Append records as many of its bytes as the capture settings give the
  // slot, or none (as AddOutputNotRecorded) when they give none.
  void AddPassThrough(uint32_t argument, const void* bytes) {
    if (output_count_ < kMaxOutputs) {
      outputs_[output_count_++] = {argument, bytes, 0, bytes != nullptr, true};
      has_pass_through_ = true;
    }
  }

  // Gives each pass-through buffer its size: bytes of it recorded, or none
  // (as AddOutputNotRecorded) when bytes is 0.
  void SizePassThrough(uint32_t bytes) {
    for (int i = 0; i < output_count_; ++i) {
      OutputRef& output = outputs_[i];
      if (!output.pass_through) continue;
      output.recorded = bytes > 0;
      if (bytes == 0) output.bytes = nullptr;
      output.size = output.bytes != nullptr ? bytes : 0;
    }
  }

  struct OutputRef {
    uint32_t argument;
    const void* bytes;
    uint32_t size;  // 0 when not recorded, or for a pass-through buffer
    bool recorded;
    bool pass_through;  // its size is the capture settings' (AddPassThrough)
  };
  uint16_t slot() const { return slot_; }
  int64_t begin_ns() const { return begin_ns_; }
  int64_t end_ns() const { return end_ns_; }
  uint64_t thread() const { return thread_; }
  int argument_count() const { return argument_count_; }
  const ValueRef& argument(int i) const { return arguments_[i]; }
  const ValueRef* arguments() const { return arguments_; }
  bool has_result() const { return has_result_; }
  const ValueRef& result() const { return result_; }
  int output_count() const { return output_count_; }
  const OutputRef& output(int i) const { return outputs_[i]; }
  const OutputRef* outputs() const { return outputs_; }
  bool has_pass_through() const { return has_pass_through_; }

 private:
  uint16_t slot_;
  int64_t begin_ns_;
  int64_t end_ns_;
  uint64_t thread_;
  int argument_count_ = 0;
  bool has_result_ = false;
  int output_count_ = 0;
  bool has_pass_through_ = false;
  // Only the first argument_count_ and output_count_ entries are ever read.
  ValueRef arguments_[kMaxArguments];
  ValueRef result_;
  OutputRef outputs_[kMaxOutputs];
};

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_SLOT_CALL_H
