/*
 * Puts a check's first failure and first note into words: the step of the count from 0 picks the
 * one call that formats, and FirstText's state hides the text until it is whole.
 */
#include "tools/inspector/check_record.h"

#include <cstdio>

namespace kavro::inspector {

void FirstText::Write(const char* format, va_list args) {
  int expected = kEmpty;
  if (!state_.compare_exchange_strong(expected, kWriting, std::memory_order_relaxed)) return;
  std::vsnprintf(text_, sizeof(text_), format, args);
  state_.store(kReady, std::memory_order_release);
}

std::string FirstText::Read() const {
  // Pairs with the release store in Write: whoever reads kReady also sees the finished characters.
  if (state_.load(std::memory_order_acquire) != kReady) return std::string();
  return std::string(text_);
}

void CheckRecord::Fail(const char* format, ...) {
  if (failures_.fetch_add(1, std::memory_order_relaxed) != 0) return;
  va_list args;
  va_start(args, format);
  first_failure_.Write(format, args);
  va_end(args);
}

void CheckRecord::Note(const char* format, ...) {
  if (notes_.fetch_add(1, std::memory_order_relaxed) != 0) return;
  va_list args;
  va_start(args, format);
  first_note_.Write(format, args);
  va_end(args);
}

}  // namespace kavro::inspector
