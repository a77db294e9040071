// Log tags and priorities of the library's lines, all through liblog.
#ifndef KAVRO_BASE_LOG_H
#define KAVRO_BASE_LOG_H

#include <android/log.h>

namespace kavro {

// Call traces of the exported functions.
inline constexpr const char kLoaderTag[] = "loader_api";
// The configuration length line of getZqOstConfig (the tag is spelt so).
inline constexpr const char kCardboardUtilTag[] = "CardbaordUtil";

}  // namespace kavro

#define KAVRO_LOGI(...) __android_log_print(ANDROID_LOG_INFO, ::kavro::kLoaderTag, __VA_ARGS__)
#define KAVRO_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, ::kavro::kLoaderTag, __VA_ARGS__)

#endif  // KAVRO_BASE_LOG_H
