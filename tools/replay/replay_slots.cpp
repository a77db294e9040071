/*
 * Turns calls through the runtime table into answers from the current session. FillReplaySlots
 * stores a pointer to a static Call made from the slot's index and function-pointer type, so a
 * call carries no object and finds its session through CurrentSession. Call notes the request and
 * steers the deliveries, then takes a path chosen at compile time: the pose rule, or the next
 * recorded answer, whose outputs are copied out before its result is returned. Nothing is kept
 * here between calls: call order, handlers and the clock shift belong to the session.
 */
#include "tools/replay/replay_slots.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "tools/capture/slot_call.h"
#include "tools/foundation/boot_clock.h"
#include "tools/foundation/slot_model.h"
#include "tools/replay/replay_session.h"

namespace kavro::replay {
namespace {

// A call in words for the report: getConfigByName("yy_ost", buffer, 40000).
std::string Described(int slot, const std::vector<capture::Value>& arguments) {
  // Call passes this on inside a lambda, so a call that finds its answer builds no text.
  std::string text = std::string(tools::FindSlot(slot)->name) + "(";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ", ";
    const capture::Value& v = arguments[i];
    switch (v.kind) {
      case capture::ValueKind::kInteger:
        text += std::to_string(v.integer);
        break;
      case capture::ValueKind::kFloat:
        text += std::to_string(v.AsFloat());
        break;
      case capture::ValueKind::kText:
        text += "\"" + v.text + "\"";
        break;
      case capture::ValueKind::kNull:
        text += "null";
        break;
      default:
        text += "pointer";
        break;
    }
  }
  return text + ")";
}

template <int Index, typename Fn>
struct ReplaySlot;

// Takes the table entry's type apart into result and arguments, so that Call has exactly the
// signature the entry needs.
template <int Index, typename R, typename... A>
struct ReplaySlot<Index, R (*)(A...)> {
  static constexpr tools::SlotShape kShape = tools::kSlotShapes[Index];
  using Values = std::tuple<A...>;

  static R Call(A... args) {
    Session* session = CurrentSession();
    if (session == nullptr) return Zero();
    // Taken before any other work, so the lookup and the copying count towards the recorded
    // duration: with 500000 ns recorded and 20000 spent here, 480000 remain to wait.
    const int64_t begin_ns = tools::BootTimeNs();
    session->NoteAsked(Index);
    session->NoteSplit(Index);
    const Values values(args...);
    // Comes before the lookup, so a registration or clear takes effect even when the capture holds
    // no answer and the call returns zero.
    Steer(session, values);
    if constexpr (kShape.TimedPose()) {
      RuntimePose pose;
      int32_t result = 0;
      int64_t duration_ns = 0;
      // The pose lands in a local first: a caller passing null still gets the recorded result, and
      // without a recorded pose the caller's record is not touched.
      if (session->AnswerPose(Index, std::get<0>(values), &pose, &result, &duration_ns) &&
          std::get<1>(values) != nullptr) {
        *std::get<1>(values) = pose;
      }
      session->TakeRecordedTime(begin_ns, duration_ns);
      return result;
    } else {
      // Keyed as the recorder recorded them.
      const std::vector<capture::Value> arguments = {capture::ToValue(capture::ValueOf(args))...};
      const RecordedAnswer* answer =
          session->NextAnswer(Index, arguments, [&] { return Described(Index, arguments); });
      // A miss has no recorded duration to take, so it returns at once.
      if (answer == nullptr) return Zero();
      for (const capture::Output& output : answer->outputs) {
        if (output.recorded) Write(values, output, std::index_sequence_for<A...>());
      }
      session->TakeRecordedTime(begin_ns, answer->duration_ns);
      return Result(session, answer->result);
    }
  }

  static R Zero() {
    if constexpr (!std::is_void_v<R>) return R{};
  }

  static R Result([[maybe_unused]] Session* session, [[maybe_unused]] const capture::Value& v) {
    if constexpr (std::is_floating_point_v<R>) {
      return v.kind == capture::ValueKind::kFloat ? v.AsFloat() : R{};
    } else if constexpr (Index == KAVRO_SLOT_getVsyncData) {
      // The latest vsync's time stamp, on the replay's clock.
      if (v.kind != capture::ValueKind::kInteger) return R{};
      // Added as unsigned because the shift can be negative and signed overflow is undefined:
      // stamp 1000 with shift -300 wraps round to 700.
      return static_cast<R>(static_cast<uint64_t>(v.integer) +
                            static_cast<uint64_t>(session->shift_ns()));
    } else if constexpr (!std::is_void_v<R>) {
      return v.kind == capture::ValueKind::kInteger ? static_cast<R>(v.integer) : R{};
    }
  }

  // The recorded bytes into the pointer argument they came through, as
  // many as the caller's buffer takes now (tools::ReplayedOutputSize): the
  // pose record, a preview dimension, a text within its capacity (still
  // terminated when it must be cut), the configuration within its capacity,
  // a pass-through buffer's recorded bytes.
  template <size_t I>
  static void WriteOne(const Values& values, const capture::Output& output) {
    // A compile-time constant, since std::get needs the capacity's index as one; for parameters of
    // other roles the body vanishes.
    constexpr tools::Parameter kParameter = kShape.parameters[I];
    if constexpr (kParameter.role == tools::Role::kOutputRecord ||
                  kParameter.role == tools::Role::kCallerBuffer ||
                  kParameter.role == tools::Role::kPassThrough) {
      const auto pointer = std::get<I>(values);
      // Write offers each output to every parameter; only the one at the recorded position takes
      // it.
      if (pointer == nullptr || output.argument != I) return;
      int64_t capacity = 0;
      if constexpr (kParameter.role == tools::Role::kCallerBuffer) {
        capacity = std::get<kParameter.capacity_parameter>(values);
      }
      const size_t n = tools::ReplayedOutputSize(kParameter, capacity, output.bytes.size());
      // memcpy checks neither side, so n must fit both the recorded bytes and the caller's buffer.
      std::memcpy(pointer, output.bytes.data(), n);
      // A text cut to the caller's capacity stays terminated.
      if constexpr (kParameter.role == tools::Role::kCallerBuffer && !kParameter.length_answered) {
        // With 10 bytes recorded and n = 4, "abcd" becomes "abc" and a terminator. At n = 0 the
        // index would wrap, hence the test.
        if (n > 0 && n < output.bytes.size()) reinterpret_cast<char*>(pointer)[n - 1] = '\0';
      }
    }
  }
  template <size_t... I>
  static void Write(const Values& values, const capture::Output& output,
                    std::index_sequence<I...>) {
    (WriteOne<I>(values, output), ...);
  }

  // The registrations, clears and preview starts and stops steer the
  // deliveries of their kind.
  static void Steer([[maybe_unused]] Session* session, [[maybe_unused]] const Values& values) {
    // Handler signatures differ per kind, so they travel as one function-pointer type and must be
    // cast back to their own before being called.
    const auto handler = [](auto function) { return reinterpret_cast<AnyHandler>(function); };
    if constexpr (Index == KAVRO_SLOT_setOnUsbStatusUpdate) {
      // The handler goes in before the opening: a delivery already due when the epoch opens is
      // skipped if it finds none.
      session->SetHandler(tools::kUsbEvent, handler(std::get<0>(values)), std::get<1>(values));
      session->Open(tools::kUsbEvent);
    } else if constexpr (Index == KAVRO_SLOT_setOnGlassBrightUpdate) {
      session->SetHandler(tools::kBrightnessEvent, handler(std::get<0>(values)),
                          std::get<1>(values));
      session->Open(tools::kBrightnessEvent);
    } else if constexpr (Index == KAVRO_SLOT_clearOnGlassBrightUpdate) {
      session->Close(tools::kBrightnessEvent);
    } else if constexpr (Index == KAVRO_SLOT_setOnSensorUpdate) {
      // Both handlers share one user-data word, and both are set before either kind opens.
      session->SetHandler(tools::kSensorEvent, handler(std::get<0>(values)), std::get<2>(values));
      session->SetHandler(tools::kRotationEvent, handler(std::get<1>(values)), std::get<2>(values));
      session->Open(tools::kSensorEvent);
      session->Open(tools::kRotationEvent);
    } else if constexpr (Index == KAVRO_SLOT_clearOnSensorUpdate) {
      session->Close(tools::kSensorEvent);
      session->Close(tools::kRotationEvent);
    } else if constexpr (Index == KAVRO_SLOT_setOnCameraDataUpdate) {
      // Registering opens no epoch here; camera deliveries wait for the preview to start.
      session->SetHandler(tools::kCameraEvent, handler(std::get<0>(values)), std::get<1>(values));
    } else if constexpr (Index == KAVRO_SLOT_startCameraPreview) {
      session->Open(tools::kCameraEvent);
    } else if constexpr (Index == KAVRO_SLOT_stopCameraPreview) {
      session->Close(tools::kCameraEvent);
    }
  }
};

}  // namespace

int FillReplaySlots(RuntimeApi* table, const std::vector<uint32_t>& slots) {
  // Marking slots first makes duplicates count once and drops numbers out of range: a callable
  // slot listed twice is filled once and adds 1 to the result.
  bool wanted[KAVRO_RUNTIME_SLOT_COUNT] = {};
  for (uint32_t slot : slots) {
    if (slot < KAVRO_RUNTIME_SLOT_COUNT) wanted[slot] = true;
  }
  int filled = 0;
#define KAVRO_REPLAY_FILL_(index, name, result, params)            \
  if (wanted[index]) {                                             \
    table->name = &ReplaySlot<index, decltype(table->name)>::Call; \
    ++filled;                                                      \
  }
#define KAVRO_REPLAY_LEAVE_(index, name)
  KAVRO_RUNTIME_SLOTS(KAVRO_REPLAY_FILL_, KAVRO_REPLAY_LEAVE_)
#undef KAVRO_REPLAY_FILL_
#undef KAVRO_REPLAY_LEAVE_
  return filled;
}

}  // namespace kavro::replay
