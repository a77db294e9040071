// The Unity-side log: the lines of the plug-in hand-off go to Unity's XR
// trace interface with the ordinary log type, never to liblog. Without that
// interface nothing is logged and everything else runs the same.
#ifndef KAVRO_UNITY_ANDROID_UNITY_TRACE_H
#define KAVRO_UNITY_ANDROID_UNITY_TRACE_H

#include "unity/android/unity_registry.h"

namespace kavro::unity {

class XrTraceLog {
 public:
  // Fetches the trace interface once, for the lines of one operation.
  explicit XrTraceLog(const IUnityInterfaces* registry) : trace_(FetchXrTrace(registry)) {}

  // Hands the format and its arguments to Trace as they are, so Unity
  // formats the line. Use KAVRO_XR_TRACE, which checks the format.
  template <typename... Args>
  void Log(const char* format, Args... args) const {
    if (trace_ != nullptr && trace_->Trace != nullptr)
      trace_->Trace(kXRLogTypeLog, format, args...);
  }

 private:
  const IUnityXRTrace* trace_;
};

// Never called: lets the compiler check a trace format against its arguments.
[[gnu::format(printf, 1, 2)]] inline void CheckTraceFormat(const char* /*format*/, ...) {}

}  // namespace kavro::unity

#define KAVRO_XR_TRACE(log, ...)                              \
  do {                                                        \
    if (false) ::kavro::unity::CheckTraceFormat(__VA_ARGS__); \
    (log).Log(__VA_ARGS__);                                   \
  } while (false)

#endif  // KAVRO_UNITY_ANDROID_UNITY_TRACE_H
