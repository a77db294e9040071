#include "tools/inspector/handler_wrappers.h"

#include <atomic>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "tools/inspector/boot_clock.h"
#include "tools/inspector/call_in_progress.h"
#include "tools/inspector/contract_checks.h"
#include "tools/inspector/event_timing.h"
#include "tools/inspector/session_observer.h"

namespace kavro::inspector {
namespace {

// An event word: int32 values sign-extended, pointer-sized words as they are.
inline uint64_t EventWord(int32_t value) {
  return static_cast<uint64_t>(static_cast<int64_t>(value));
}
inline uint64_t EventWord(const void* word) { return reinterpret_cast<uintptr_t>(word); }

template <HandlerKind Kind, typename Fn>
struct HandlerWrapper;

template <HandlerKind Kind, typename... A>
struct HandlerWrapper<Kind, void (*)(A...)> {
  using Fn = void (*)(A...);
  inline static std::atomic<Fn> library{nullptr};

  static void Call(A... args) {
    const int64_t arrival = BootTimeNs();
    const uint64_t thread = CurrentThreadId();
    CheckHandlerCall(Kind, thread, arrival);
    if constexpr (Kind == kSensorHandler || Kind == kRotationHandler || Kind == kCameraHandler) {
      NoteStreamEvent(Kind, arrival);
    }
    [[maybe_unused]] const std::tuple<A...> values(args...);
    if constexpr (Kind == kCameraHandler) {
      CheckCameraFrame(std::get<1>(values), std::get<2>(values), std::get<3>(values), arrival);
    }
    if (SessionObserver* observer = CurrentSessionObserver()) {
      if constexpr (Kind == kCameraHandler) {
        observer->OnCameraFrame(std::get<0>(values), std::get<1>(values), std::get<2>(values),
                                std::get<3>(values), std::get<4>(values), arrival);
      } else {
        // Every word but the last, the user-data word.
        const uint64_t words[] = {EventWord(args)...};
        observer->OnEvent(Kind, words, static_cast<int>(sizeof...(A)) - 1, arrival);
      }
    }
    const Fn handler = library.load(std::memory_order_acquire);
    if (handler != nullptr) {
      const CallInProgress mark(kHandlerCall, kHandlerNames[Kind]);
      handler(args...);
    }
    Found().handler_time[Kind].Add(BootTimeNs() - arrival, thread);
  }

  static Fn Wrap(Fn handler) {
    library.store(handler, std::memory_order_release);
    NoteRegistration(Kind, CurrentThreadId());
    if constexpr (Kind == kSensorHandler || Kind == kRotationHandler) {
      if (handler != nullptr) NoteStreamStart(Kind, BootTimeNs());
    }
    return handler != nullptr ? &Call : nullptr;
  }
};

}  // namespace

KavroUsbStatusHandler WrapUsbHandler(KavroUsbStatusHandler library) {
  return HandlerWrapper<kUsbHandler, KavroUsbStatusHandler>::Wrap(library);
}
KavroGlassBrightHandler WrapBrightnessHandler(KavroGlassBrightHandler library) {
  return HandlerWrapper<kBrightnessHandler, KavroGlassBrightHandler>::Wrap(library);
}
KavroSensorHandler WrapSensorHandler(KavroSensorHandler library) {
  return HandlerWrapper<kSensorHandler, KavroSensorHandler>::Wrap(library);
}
KavroRotationHandler WrapRotationHandler(KavroRotationHandler library) {
  return HandlerWrapper<kRotationHandler, KavroRotationHandler>::Wrap(library);
}
KavroCameraDataHandler WrapCameraHandler(KavroCameraDataHandler library) {
  return HandlerWrapper<kCameraHandler, KavroCameraDataHandler>::Wrap(library);
}

}  // namespace kavro::inspector
