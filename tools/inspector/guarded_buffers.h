// Guarded buffers: every buffer and record the runtime writes through (the
// slots', and the entry point's RuntimeInfo) reaches it as a copy in
// scratch memory of the inspector's, followed by a canary zone (one page of
// a fill pattern) and a page that is not mapped.
// After the call the zone is compared with the pattern: a changed byte is a
// write past the buffer's end, judged by the `buffers` check with the slot,
// the capacity and the furthest byte changed. Then the bytes within the
// capacity, and only those, go back into the caller's buffer, so the
// library receives what the runtime wrote there, as without the guard; what
// the runtime wrote past the end never reaches the library's memory. A
// write further than the zone meets the unmapped page: the process crashes
// inside the slot, which the crash report names.
//
// The parameters guarded and their sizes come from the slot model's roles:
// an output record by its record size, a caller buffer by the capacity the
// caller passed with it, a pass-through buffer by the size declared for its
// slot (PassThroughSize). A pass-through buffer of no declared size, a null
// pointer, and a size above kLargestGuardedBytes go to the runtime as they
// are, unguarded.
//
// The scratch memory is a fixed pool of regions, each mapped once at its
// first use and claimed for one call at a time: no allocation per call, any
// thread, calls within calls included. The copies are made before the
// slot's timing starts and checked after it ends.
#ifndef KAVRO_INSPECTOR_GUARDED_BUFFERS_H
#define KAVRO_INSPECTOR_GUARDED_BUFFERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "tools/foundation/slot_model.h"
#include "tools/inspector/check_list.h"

namespace kavro::inspector {

// The variable that declares the pass-through buffers' sizes: items
// SLOT:BYTES separated by commas, SLOT a slot's name or index, BYTES from 1
// to 1048576, as the capture settings' buffer= items (the simulator's host
// sets it to the sizes its app passes).
inline constexpr char kPassThroughSizesVariable[] = "KAVRO_INSPECTOR_BUFFERS";

// The largest buffer guarded: the largest pass-through size a declaration
// or the capture settings can give (the library's own buffers are smaller).
inline constexpr size_t kLargestGuardedBytes = size_t{1} << 20;

// The bytes of the canary zone past a copy: one page of the machine, at
// least 4096.
size_t CanaryBytes();

// The pass-through sizes of a declaration (KAVRO_INSPECTOR_BUFFERS's value,
// null or empty for none) and capture settings: the declared size, else
// the recording's byte count when the settings ask for a recording, else 0.
// False, with the declaration left out and the reason in *error, when the
// declaration is refused.
bool ParsePassThroughSizes(const char* declaration, const std::string& capture_settings,
                           uint32_t sizes[tools::kSlotCount], std::string* error);
// Reads the pass-through sizes once, from the process's
// KAVRO_INSPECTOR_BUFFERS and capture settings. The environment call reads
// them before the wrappers go in; a declaration refused is noted by the
// `buffers` check.
void ReadPassThroughSizes();
// A slot's pass-through size in bytes; 0 when none is known.
uint32_t PassThroughSize(int slot);
// For tests: sets a slot's size as a declaration would.
void SetPassThroughSize(int slot, uint32_t bytes);

struct Region;  // of the scratch pool

// A write past a copy's end: the furthest byte changed, counted from the
// start of the buffer.
struct Overrun {
  bool found = false;
  int parameter = 0;
  tools::Role role = tools::Role::kPlainValue;
  size_t bytes = 0;
  size_t furthest = 0;
};

// One pointer argument of one call.
class GuardedCopy {
 public:
  // The pointer to hand the runtime: a copy of `bytes` bytes of `original`
  // with the canary zone behind it, or `original` itself when it is not
  // guarded (counted for the check's note). `slot` is the slot's index, or
  // kRuntimeInfoCall (findings.h) for the entry point's record.
  void* Begin(int slot, tools::Role role, void* original, size_t bytes);
  bool guarded() const { return region_ != nullptr; }
  // Judges the canary zone (restoring it), copies the bytes within the
  // capacity back and frees the scratch; nothing for an unguarded pointer.
  Overrun End(int parameter, tools::Role role);

 private:
  Region* region_ = nullptr;
  unsigned char* copy_ = nullptr;
  void* original_ = nullptr;
  size_t bytes_ = 0;
};

// Counts a guarded call of the slot (or kRuntimeInfoCall) for the `buffers`
// check: one that wrote past an end fails it, with the first such write.
void JudgeGuardedCall(int slot, const Overrun& first);

// The guarded pointer arguments of a call of slot Index, from its shape.
template <int Index, typename... A>
class GuardedCall {
  static constexpr tools::SlotShape kShape = tools::kSlotShapes[Index];

  template <size_t I>
  static constexpr bool Guarded() {
    constexpr tools::Role role = kShape.parameters[I].role;
    return role == tools::Role::kOutputRecord || role == tools::Role::kCallerBuffer ||
           role == tools::Role::kPassThrough;
  }

 public:
  // Puts the guarded copies in place of the pointers in *arguments.
  explicit GuardedCall(std::tuple<A...>* arguments) {
    BeginAll(arguments, std::index_sequence_for<A...>());
  }
  // After the call: judges and copies back every guarded argument.
  void Finish() {
    bool guarded = false;
    Overrun first;
    for (int i = 0; i < count_; ++i) {
      guarded = guarded || copies_[i].guarded();
      const Overrun overrun = copies_[i].End(parameters_[i], roles_[i]);
      if (overrun.found && !first.found) first = overrun;
    }
    if (guarded) JudgeGuardedCall(Index, first);
  }

 private:
  template <size_t... I>
  void BeginAll([[maybe_unused]] std::tuple<A...>* arguments, std::index_sequence<I...>) {
    (Begin<I>(arguments), ...);
  }

  template <size_t I>
  void Begin([[maybe_unused]] std::tuple<A...>* arguments) {
    if constexpr (Guarded<I>()) {
      constexpr tools::Parameter kParameter = kShape.parameters[I];
      auto& pointer = std::get<I>(*arguments);
      size_t bytes = 0;
      if constexpr (kParameter.role == tools::Role::kOutputRecord) {
        bytes = kParameter.record_size;
      } else if constexpr (kParameter.role == tools::Role::kCallerBuffer) {
        const auto capacity = std::get<kParameter.capacity_parameter>(*arguments);
        bytes = capacity > 0 ? static_cast<size_t>(capacity) : 0;
      } else {
        bytes = PassThroughSize(Index);
      }
      using Pointer = std::remove_reference_t<decltype(pointer)>;
      pointer = static_cast<Pointer>(copies_[count_].Begin(
          Index, kParameter.role, const_cast<void*>(static_cast<const void*>(pointer)), bytes));
      parameters_[count_] = static_cast<int>(I);
      roles_[count_] = kParameter.role;
      ++count_;
    }
  }

  static constexpr int kRoom = kShape.OutputCount() > 0 ? kShape.OutputCount() : 1;
  GuardedCopy copies_[kRoom];
  int parameters_[kRoom] = {};
  tools::Role roles_[kRoom] = {};
  int count_ = 0;
};

// The `buffers` check, from what the guarded calls found.
CheckOutcome JudgeBuffers();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_GUARDED_BUFFERS_H
