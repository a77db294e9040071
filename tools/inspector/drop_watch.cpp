#include "tools/inspector/drop_watch.h"

#include <android/log.h>

namespace kavro::inspector {
namespace {

constexpr char kLogTag[] = "kavro_inspector";

}  // namespace

void DropWatch::Count(Kind kind, const char* what) {
  dropped_[kind].fetch_add(1, std::memory_order_relaxed);
  const uint64_t total = total_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (total == 1) {
    __android_log_print(ANDROID_LOG_WARN, kLogTag,
                        "recording dropped its first record (%s): the recorder's queue is full; "
                        "a larger queue= or fewer frames (frames=every:N) lose less",
                        what);
  } else if ((total & (total - 1)) == 0) {
    __android_log_print(ANDROID_LOG_WARN, kLogTag,
                        "recording dropped %llu records so far (%llu slot calls, %llu events, "
                        "%llu camera frames)",
                        static_cast<unsigned long long>(total),
                        static_cast<unsigned long long>(dropped(kSlotCall)),
                        static_cast<unsigned long long>(dropped(kEvent)),
                        static_cast<unsigned long long>(dropped(kCameraFrame)));
  }
}

}  // namespace kavro::inspector
