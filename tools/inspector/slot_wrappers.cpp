#include "tools/inspector/slot_wrappers.h"

#include <atomic>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "tools/inspector/boot_clock.h"
#include "tools/inspector/call_in_progress.h"
#include "tools/inspector/contract_checks.h"
#include "tools/inspector/event_timing.h"
#include "tools/inspector/handler_wrappers.h"
#include "tools/inspector/session_observer.h"
#include "tools/inspector/slot_kinds.h"
#include "tools/inspector/vsync_clock.h"

namespace kavro::inspector {
namespace {

// The runtime's own address of each slot, kept when its wrapper went in and
// never cleared, so that a wrapper always finds one.
using AnyFunction = void (*)();
std::atomic<AnyFunction> g_runtime_slots[kSlotCount] = {};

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

// The position of the first parameter of type T, or -1.
template <typename T, typename... A>
constexpr int PositionOf() {
  constexpr bool matches[] = {std::is_same_v<T, A>..., false};
  for (int i = 0; i < static_cast<int>(sizeof...(A)); ++i) {
    if (matches[i]) return i;
  }
  return -1;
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

// An argument or result for the session observer.
template <typename T>
CallValue ValueOf(T value) {
  if constexpr (std::is_same_v<T, const char*>) {
    return CallValue{CallValue::Kind::kText, reinterpret_cast<uintptr_t>(value), value};
  } else if constexpr (std::is_pointer_v<T>) {
    return CallValue{CallValue::Kind::kPointer, reinterpret_cast<uintptr_t>(value), nullptr};
  } else if constexpr (std::is_floating_point_v<T>) {
    const float f = value;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return CallValue{CallValue::Kind::kFloat, bits, nullptr};
  } else {
    return CallValue{CallValue::Kind::kInteger, static_cast<uint64_t>(static_cast<int64_t>(value)),
                     nullptr};
  }
}

template <int Index, typename Fn>
struct SlotWrapper;

template <int Index, typename R, typename... A>
struct SlotWrapper<Index, R (*)(A...)> {
  using Fn = R (*)(A...);
  using Traits = SlotTraits<Fn>;
  static constexpr int kPoseArgument = PositionOf<RuntimePose*, A...>();
  static constexpr int kTimeArgument = PositionOf<int64_t, A...>();

  static R Call(A... args) {
    const auto runtime =
        reinterpret_cast<Fn>(g_runtime_slots[Index].load(std::memory_order_acquire));
    const std::tuple<A...> values(args...);
    [[maybe_unused]] RuntimePose before{};
    if constexpr (Traits::kPose) {
      if (std::get<kPoseArgument>(values) != nullptr) before = *std::get<kPoseArgument>(values);
    }
    if constexpr (Index == KAVRO_SLOT_startCameraPreview) {
      NotePreviewStarting();
      NoteStreamStart(kCameraHandler, BootTimeNs());
    }
    const uint64_t thread = CurrentThreadId();
    const int64_t begin = BootTimeNs();
    const Answer<R> answer = [&] {
      const CallInProgress mark(kSlotCall, kSlots[Index].name);
      return Invoke<R>(runtime, PassOn<Index>(args)...);
    }();
    const int64_t end = BootTimeNs();
    Found().slot_time[Index].Add(end - begin, thread);
    Check(values, answer, before, begin, end);
    if (SessionObserver* observer = CurrentSessionObserver()) {
      observer->OnSlotCall(View(values, answer, begin, end));
    }
    if constexpr (!std::is_void_v<R>) return answer.value;
  }

  static void Check(const std::tuple<A...>& values, const Answer<R>& answer,
                    [[maybe_unused]] const RuntimePose& before, [[maybe_unused]] int64_t begin,
                    [[maybe_unused]] int64_t end) {
    if constexpr (Traits::kPose) {
      const RuntimePose* pose = std::get<kPoseArgument>(values);
      if (pose == nullptr) return;
      if constexpr (kTimeArgument >= 0) {
        CheckPoseAnswer(Index, &std::get<kTimeArgument>(values), before, *pose);
      } else {
        CheckPoseAnswer(Index, nullptr, before, *pose);
      }
    } else if constexpr (Traits::kText) {
      CheckTextAnswer(Index, std::get<0>(values), std::get<1>(values), answer.value);
    } else if constexpr (Traits::kConfig) {
      CheckConfigAnswer(std::get<0>(values), std::get<1>(values), std::get<2>(values),
                        answer.value);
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
      NoteCleared(kBrightnessHandler, end);
    } else if constexpr (Index == KAVRO_SLOT_clearOnSensorUpdate) {
      NoteCleared(kSensorHandler, end);
      NoteCleared(kRotationHandler, end);
    }
  }

  // What the runtime wrote through a pointer argument, as far as the
  // contract says how much.
  template <size_t I>
  static void AddOutput(const std::tuple<A...>& values, [[maybe_unused]] const Answer<R>& answer,
                        SlotCallView* view) {
    using T = std::tuple_element_t<I, std::tuple<A...>>;
    if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, const char*> &&
                  !std::is_function_v<std::remove_pointer_t<T>>) {
      const T pointer = std::get<I>(values);
      if (pointer == nullptr || view->output_count == kMaxCallOutputs) return;
      uint32_t size = 0;
      bool size_known = true;
      if constexpr (std::is_same_v<T, RuntimePose*>) {
        size = sizeof(RuntimePose);
      } else if constexpr (std::is_same_v<T, uint16_t*>) {
        size = sizeof(uint16_t);
      } else if constexpr (std::is_same_v<T, char*> && Traits::kText) {
        // The text with its terminator, or the whole capacity without one.
        const auto capacity =
            static_cast<size_t>(std::get<1>(values) > 0 ? std::get<1>(values) : 0);
        const void* end = std::memchr(pointer, '\0', capacity);
        size = static_cast<uint32_t>(end != nullptr ? static_cast<const char*>(end) - pointer + 1
                                                    : static_cast<std::ptrdiff_t>(capacity));
      } else if constexpr (std::is_same_v<T, char*> && Traits::kConfig) {
        // The bytes reported, within the capacity.
        const int32_t capacity = std::get<2>(values);
        const int32_t length = answer.value < capacity ? answer.value : capacity;
        size = static_cast<uint32_t>(length > 0 ? length : 0);
      } else if constexpr (std::is_same_v<T, void*> && !Traits::kRegistration) {
        size_known = false;  // a pass-through buffer
      } else {
        return;  // a registration's user-data word
      }
      view->outputs[view->output_count++] =
          CallOutput{static_cast<int>(I), pointer, size, size_known};
    }
  }

  template <size_t... I>
  static void AddValues(const std::tuple<A...>& values, const Answer<R>& answer, SlotCallView* view,
                        std::index_sequence<I...>) {
    ((view->arguments[view->argument_count++] = ValueOf(std::get<I>(values))), ...);
    (AddOutput<I>(values, answer, view), ...);
  }

  static SlotCallView View(const std::tuple<A...>& values, const Answer<R>& answer, int64_t begin,
                           int64_t end) {
    static_assert(sizeof...(A) <= kMaxCallValues, "a slot with more parameters than a view holds");
    SlotCallView view{};
    view.slot = Index;
    view.begin_ns = begin;
    view.end_ns = end;
    AddValues(values, answer, &view, std::index_sequence_for<A...>());
    if constexpr (!std::is_void_v<R>) {
      view.has_result = true;
      view.result = ValueOf(answer.value);
    }
    return view;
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
