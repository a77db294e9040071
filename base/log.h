// The library's one way to write a log line: liblog's __android_log_print,
// with the priority and the tag as parameters, so every line says under
// which tag it goes. The format is checked against its arguments (liblog
// declares it printf-like). The lines for Unity's XR trace interface are not
// log lines of liblog and go through unity/android/unity_trace.h.
#ifndef KAVRO_BASE_LOG_H
#define KAVRO_BASE_LOG_H

#include <android/log.h>

namespace kavro::log {

// Call traces of the exported functions and the loader's errors.
inline constexpr const char kLoaderTag[] = "loader_api";
// The JNI and initialisation utilities of namespace cardboard.
inline constexpr const char kCardboardTag[] = "CardboardSDK";
// The configuration length line of getZqOstConfig (the tag is spelt so).
inline constexpr const char kCardboardUtilTag[] = "CardbaordUtil";

}  // namespace kavro::log

// One line at an ANDROID_LOG_* priority under a tag of kavro::log.
#define KAVRO_LOG(priority, tag, ...) __android_log_print(priority, tag, __VA_ARGS__)

// The two lines of most of the library: "loader_api" at info and at error.
#define KAVRO_LOGI(...) KAVRO_LOG(ANDROID_LOG_INFO, ::kavro::log::kLoaderTag, __VA_ARGS__)
#define KAVRO_LOGE(...) KAVRO_LOG(ANDROID_LOG_ERROR, ::kavro::log::kLoaderTag, __VA_ARGS__)

#endif  // KAVRO_BASE_LOG_H
