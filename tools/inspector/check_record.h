// One check's findings as the calls come: how many answers it examined, how
// many broke the contract, the first offending values in words, and a note
// (something worth saying that is no failure) with its count.
//
// Fixed storage, any thread, no lock: the counters are relaxed atomics, and
// the first writer of each text claims it, writes it and then publishes it,
// so a reader sees either no text or the whole of it. Only the first failure
// and the first note are formatted.
#ifndef KAVRO_INSPECTOR_CHECK_RECORD_H
#define KAVRO_INSPECTOR_CHECK_RECORD_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

namespace kavro::inspector {

// A text written once: the first Write wins, later ones are dropped.
class FirstText {
 public:
  void Write(const char* format, va_list args);
  std::string Read() const;  // empty until written

 private:
  static constexpr int kEmpty = 0, kWriting = 1, kReady = 2;
  std::atomic<int> state_{kEmpty};
  char text_[320] = {};
};

class CheckRecord {
 public:
  void Examined() { kept_.fetch_add(1, std::memory_order_relaxed); }
  // An examined answer that broke the contract (counts as examined too).
  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A further failure, counted without a text: for a caller on a hot path
  // that saw failures() above 0 and would otherwise format values that the
  // first failure's text already stands for.
  void Fail() { failures_.fetch_add(1, std::memory_order_relaxed); }
  void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));

  uint64_t examined() const {
    return kept_.load(std::memory_order_relaxed) + failures_.load(std::memory_order_relaxed);
  }
  uint64_t failures() const { return failures_.load(std::memory_order_relaxed); }
  uint64_t notes() const { return notes_.load(std::memory_order_relaxed); }
  std::string first_failure() const { return first_failure_.Read(); }
  std::string first_note() const { return first_note_.Read(); }

 private:
  // Examined answers are counted once each: those that kept the contract
  // and those that broke it.
  std::atomic<uint64_t> kept_{0};
  std::atomic<uint64_t> failures_{0};
  std::atomic<uint64_t> notes_{0};
  FirstText first_failure_;
  FirstText first_note_;
};

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_CHECK_RECORD_H
