/*
 * Puts a static trampoline between the runtime and each library handler. Registration stores the
 * library's pointer in an atomic slot per event kind; an event then enters the trampoline, which
 * runs the contract checks and the session observer, loads that pointer, calls it and adds the
 * duration to the findings. Slot and trampoline are shared by every registration of a kind, so a
 * new handler also receives events that come through an earlier registration.
 */
#include "tools/inspector/handler_wrappers.h"

#include <atomic>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "tools/foundation/boot_clock.h"
#include "tools/foundation/event_kind.h"
#include "tools/inspector/call_in_progress.h"
#include "tools/inspector/contract_checks.h"
#include "tools/inspector/event_timing.h"
#include "tools/inspector/session_observer.h"

namespace kavro::inspector {
namespace {

template <tools::EventKind Kind, typename Fn>
struct HandlerWrapper;

template <tools::EventKind Kind, typename... A>
struct HandlerWrapper<Kind, void (*)(A...)> {
  using Fn = void (*)(A...);
  // Stored with release in Wrap and loaded with acquire in Call, as events may arrive on another
  // thread than the registering one. Clearing a handler stores null here.
  inline static std::atomic<Fn> library{nullptr};

  static void Call(A... args) {
    const int64_t arrival = tools::BootTimeNs();
    const uint64_t thread = tools::CurrentThreadId();
    CheckHandlerCall(Kind, thread, arrival);
    if constexpr (Kind == tools::kSensorEvent || Kind == tools::kRotationEvent ||
                  Kind == tools::kCameraEvent) {
      NoteStreamEvent(Kind, arrival);
    }
    // Lets the camera branches pick arguments by position out of the pack; the other kinds leave
    // it unused.
    [[maybe_unused]] const std::tuple<A...> values(args...);
    if constexpr (Kind == tools::kCameraEvent) {
      CheckCameraFrame(std::get<1>(values), std::get<2>(values), std::get<3>(values), arrival);
    }
    if (SessionObserver* observer = CurrentSessionObserver()) {
      if constexpr (Kind == tools::kCameraEvent) {
        observer->OnCameraFrame(std::get<0>(values), std::get<1>(values), std::get<2>(values),
                                std::get<3>(values), std::get<4>(values), arrival);
      } else {
        // Every word but the last, the user-data word.
        const uint64_t words[] = {tools::EventWord(args)...};
        // The array holds the user-data word too, but the count leaves it out: a handler of three
        // arguments passes 2.
        observer->OnEvent(Kind, words, static_cast<int>(sizeof...(A)) - 1, arrival);
      }
    }
    // Loaded once, so the null test and the call use the same pointer even if a registration
    // replaces it in between.
    const Fn handler = library.load(std::memory_order_acquire);
    int64_t end = 0;
    if (handler != nullptr) {
      // The handler's call began, as the runtime sees it, at the arrival.
      CallInProgress mark(kHandlerCall, tools::kHandlerNames[Kind], arrival);
      handler(args...);
      end = mark.Return();
    } else {
      end = tools::BootTimeNs();
    }
    // Counted from the arrival, so the checks and the observer's work are included; an event that
    // finds no handler is added as well.
    Found().handler_time[Kind].Add(end - arrival, thread);
  }

  static Fn Wrap(Fn handler) {
    // Must come before the return: the runtime gets &Call only once the handler is in place.
    library.store(handler, std::memory_order_release);
    NoteRegistration(Kind, tools::CurrentThreadId());
    if constexpr (Kind == tools::kSensorEvent || Kind == tools::kRotationEvent) {
      if (handler != nullptr) NoteStreamStart(Kind, tools::BootTimeNs());
    }
    return handler != nullptr ? &Call : nullptr;
  }
};

}  // namespace

KavroUsbStatusHandler WrapUsbHandler(KavroUsbStatusHandler library) {
  return HandlerWrapper<tools::kUsbEvent, KavroUsbStatusHandler>::Wrap(library);
}
KavroGlassBrightHandler WrapBrightnessHandler(KavroGlassBrightHandler library) {
  return HandlerWrapper<tools::kBrightnessEvent, KavroGlassBrightHandler>::Wrap(library);
}
KavroSensorHandler WrapSensorHandler(KavroSensorHandler library) {
  return HandlerWrapper<tools::kSensorEvent, KavroSensorHandler>::Wrap(library);
}
KavroRotationHandler WrapRotationHandler(KavroRotationHandler library) {
  return HandlerWrapper<tools::kRotationEvent, KavroRotationHandler>::Wrap(library);
}
KavroCameraDataHandler WrapCameraHandler(KavroCameraDataHandler library) {
  return HandlerWrapper<tools::kCameraEvent, KavroCameraDataHandler>::Wrap(library);
}

}  // namespace kavro::inspector
