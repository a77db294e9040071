#include "tools/inspector/slot_wrappers.h"

#include <atomic>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "tools/capture/slot_call.h"
#include "tools/foundation/boot_clock.h"
#include "tools/foundation/slot_model.h"
#include "tools/inspector/call_in_progress.h"
#include "tools/inspector/contract_checks.h"
#include "tools/inspector/event_timing.h"
#include "tools/inspector/guarded_buffers.h"
#include "tools/inspector/handler_wrappers.h"
#include "tools/inspector/session_observer.h"
#include "tools/inspector/vsync_clock.h"

namespace kavro::inspector {
namespace {

// The runtime's own address of each slot, kept when its wrapper went in and
// never cleared, so that a wrapper always finds one.
using AnyFunction = void (*)();
std::atomic<AnyFunction> g_runtime_slots[tools::kSlotCount] = {};

// A slot's answer, also for a slot without a result.
template <typename R>
struct Answer {
  R value;
};
template <>
struct Answer<void> {};

template <typename R, typename Fn, typename... A>
Answer<R> Invoke(Fn slot, A... args) {
  if constexpr (std::is_void_v<R>) {
    slot(args...);
    return {};
  } else {
    return {slot(args...)};
  }
}

// What the runtime gets for an argument: a handler's wrapper in place of the
// library's handler, every other argument as it is.
template <int Index, typename T>
T PassOn(T value) {
  if constexpr (std::is_same_v<T, KavroUsbStatusHandler>) {
    // The USB and the brightness handler have one type: the slot tells them apart.
    static_assert(std::is_same_v<KavroUsbStatusHandler, KavroGlassBrightHandler>);
    static_assert(Index == KAVRO_SLOT_setOnUsbStatusUpdate ||
                  Index == KAVRO_SLOT_setOnGlassBrightUpdate);
    if constexpr (Index == KAVRO_SLOT_setOnUsbStatusUpdate) {
      return WrapUsbHandler(value);
    } else {
      return WrapBrightnessHandler(value);
    }
  } else if constexpr (std::is_same_v<T, KavroSensorHandler>) {
    return WrapSensorHandler(value);
  } else if constexpr (std::is_same_v<T, KavroRotationHandler>) {
    return WrapRotationHandler(value);
  } else if constexpr (std::is_same_v<T, KavroCameraDataHandler>) {
    return WrapCameraHandler(value);
  } else {
    return value;
  }
}

template <int Index, typename Fn>
struct SlotWrapper;

template <int Index, typename R, typename... A>
struct SlotWrapper<Index, R (*)(A...)> {
  using Fn = R (*)(A...);
  static constexpr tools::SlotShape kShape = tools::kSlotShapes[Index];
  static constexpr int kPoseArgument = kShape.Find(tools::Role::kOutputRecord);
  static constexpr int kTimeArgument = kShape.Find(tools::Role::kTimeStamp);

  static R Call(A... args) {
    const auto runtime =
        reinterpret_cast<Fn>(g_runtime_slots[Index].load(std::memory_order_acquire));
    const std::tuple<A...> values(args...);
    [[maybe_unused]] RuntimePose before{};
    if constexpr (kShape.Pose()) {
      if (std::get<kPoseArgument>(values) != nullptr) before = *std::get<kPoseArgument>(values);
    }
    if constexpr (Index == KAVRO_SLOT_startCameraPreview) {
      NotePreviewStarting();
      NoteStreamStart(tools::kCameraEvent, tools::BootTimeNs());
    }
    // The runtime writes into guarded copies of the caller's buffers, made
    // and judged outside the timed call.
    std::tuple<A...> passed = values;
    GuardedCall<Index, A...> guarded(&passed);
    const uint64_t thread = tools::CurrentThreadId();
    const int64_t begin = tools::BootTimeNs();
    int64_t end = 0;
    const Answer<R> answer = [&] {
      CallInProgress mark(kSlotCall, kShape.name, begin);
      const Answer<R> returned = std::apply(
          [&](A... passing) { return Invoke<R>(runtime, PassOn<Index>(passing)...); }, passed);
      end = mark.Return();
      return returned;
    }();
    guarded.Finish();
    Found().slot_time[Index].Add(end - begin, thread);
    Check(values, answer, before, begin, end);
    if (SessionObserver* observer = CurrentSessionObserver()) {
      observer->OnSlotCall(Record(values, answer, begin, end, thread));
    }
    if constexpr (!std::is_void_v<R>) return answer.value;
  }

  static void Check(const std::tuple<A...>& values, const Answer<R>& answer,
                    [[maybe_unused]] const RuntimePose& before, [[maybe_unused]] int64_t begin,
                    [[maybe_unused]] int64_t end) {
    if constexpr (kShape.Pose()) {
      const RuntimePose* pose = std::get<kPoseArgument>(values);
      if (pose == nullptr) return;
      if constexpr (kTimeArgument >= 0) {
        CheckPoseAnswer(Index, &std::get<kTimeArgument>(values), before, *pose);
      } else {
        CheckPoseAnswer(Index, nullptr, before, *pose);
      }
    } else if constexpr (kShape.Text()) {
      constexpr int kBuffer = kShape.Find(tools::Role::kCallerBuffer);
      CheckTextAnswer(Index, std::get<kBuffer>(values),
                      std::get<kShape.CapacityParameter()>(values), answer.value);
    } else if constexpr (kShape.Config()) {
      CheckConfigAnswer(std::get<kShape.Find(tools::Role::kConfigKey)>(values),
                        std::get<kShape.Find(tools::Role::kCallerBuffer)>(values),
                        std::get<kShape.CapacityParameter()>(values), answer.value);
    } else if constexpr (Index == KAVRO_SLOT_getVsyncData) {
      NoteVsyncAnswer(answer.value, begin);
      NoteVsyncClock(&Found().vsync_clock, answer.value, begin, end);
    } else if constexpr (Index == KAVRO_SLOT_getPreviewDimen) {
      if (std::get<0>(values) != nullptr && std::get<1>(values) != nullptr) {
        NotePreviewDimen(*std::get<0>(values), *std::get<1>(values));
      }
    } else if constexpr (Index == KAVRO_SLOT_stopCameraPreview) {
      NotePreviewStopped(end);
    } else if constexpr (Index == KAVRO_SLOT_clearOnGlassBrightUpdate) {
      NoteCleared(tools::kBrightnessEvent, end);
    } else if constexpr (Index == KAVRO_SLOT_clearOnSensorUpdate) {
      NoteCleared(tools::kSensorEvent, end);
      NoteCleared(tools::kRotationEvent, end);
    }
  }

  // What the runtime wrote through a pointer argument, as far as the slot
  // model says how much.
  template <size_t I>
  static void AddOutput(const std::tuple<A...>& values, [[maybe_unused]] const Answer<R>& answer,
                        capture::SlotCall* call) {
    constexpr tools::Parameter kParameter = kShape.parameters[I];
    if constexpr (kParameter.role == tools::Role::kOutputRecord ||
                  kParameter.role == tools::Role::kCallerBuffer ||
                  kParameter.role == tools::Role::kPassThrough) {
      const auto pointer = std::get<I>(values);
      if (pointer == nullptr) return;
      if constexpr (kParameter.role == tools::Role::kPassThrough) {
        call->AddPassThrough(static_cast<uint32_t>(I), pointer);
      } else {
        int64_t capacity = 0;
        if constexpr (kParameter.role == tools::Role::kCallerBuffer) {
          capacity = std::get<kParameter.capacity_parameter>(values);
        }
        int64_t reported = 0;
        if constexpr (kParameter.length_answered) reported = answer.value;
        const tools::OutputSize size =
            tools::RecordedOutputSize(kParameter, pointer, capacity, reported);
        call->AddOutput(static_cast<uint32_t>(I), pointer, size.bytes);
      }
    }
  }

  template <size_t... I>
  static void AddValues(const std::tuple<A...>& values, const Answer<R>& answer,
                        capture::SlotCall* call, std::index_sequence<I...>) {
    (call->AddArgument(capture::ValueOf(std::get<I>(values))), ...);
    (AddOutput<I>(values, answer, call), ...);
  }

  static capture::SlotCall Record(const std::tuple<A...>& values, const Answer<R>& answer,
                                  int64_t begin, int64_t end, uint64_t thread) {
    capture::SlotCall call(Index, begin, end, thread);
    AddValues(values, answer, &call, std::index_sequence_for<A...>());
    if constexpr (!std::is_void_v<R>) call.SetResult(capture::ValueOf(answer.value));
    return call;
  }
};

}  // namespace

int InstallSlotWrappers(RuntimeApi* table) {
  int wrapped = 0;
#define KAVRO_INSPECTOR_WRAP_(index, name, result, params)                     \
  {                                                                            \
    const auto wrapper = &SlotWrapper<index, decltype(table->name)>::Call;     \
    if (table->name != nullptr && table->name != wrapper) {                    \
      g_runtime_slots[index].store(reinterpret_cast<AnyFunction>(table->name), \
                                   std::memory_order_release);                 \
      table->name = wrapper;                                                   \
    }                                                                          \
    if (table->name != nullptr) ++wrapped;                                     \
  }
#define KAVRO_INSPECTOR_LEAVE_(index, name)
  KAVRO_RUNTIME_SLOTS(KAVRO_INSPECTOR_WRAP_, KAVRO_INSPECTOR_LEAVE_)
#undef KAVRO_INSPECTOR_WRAP_
#undef KAVRO_INSPECTOR_LEAVE_
  return wrapped;
}

}  // namespace kavro::inspector
