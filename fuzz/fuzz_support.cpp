#include "fuzz/fuzz_support.h"

#include <android/log.h>

#include <atomic>
#include <cstring>

namespace fuzz {
namespace {

std::atomic<std::size_t> g_lines{0};

void DropLine(const struct __android_logger_data*, const char* message) {
  volatile std::size_t length = std::strlen(message);
  (void)length;
  g_lines.fetch_add(1, std::memory_order_relaxed);
}

// Before any target code runs: the library logs from its first call.
[[maybe_unused]] const bool g_logger_installed = [] {
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(DropLine);
  return true;
}();

}  // namespace

std::size_t LoggedLines() { return g_lines.load(std::memory_order_relaxed); }

}  // namespace fuzz
