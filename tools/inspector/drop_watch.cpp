/*
 * Threads that lose records tally them in atomics, and one watching thread turns the tallies into
 * log lines. Watch sleeps on the condition variable, calls Say after each timeout and once more
 * when stopped. The mutex covers the stop flag and the thread handle; what Say remembers between
 * lines needs no lock, because it runs on the watching thread alone.
 */
#include "tools/inspector/drop_watch.h"

#include <android/log.h>

#include <chrono>

#include "tools/inspector/boot_clock.h"

namespace kavro::inspector {
namespace {

constexpr char kLogTag[] = "kavro_inspector";
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr int64_t kCountEveryNs = 1000000000;

}  // namespace

DropWatch::~DropWatch() { Stop(); }

void DropWatch::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A Stop that came first leaves stop_ set, so a later Start makes no thread.
  if (thread_.joinable() || stop_) return;
  thread_ = std::thread([this] { Watch(); });
}

void DropWatch::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Moved out under the lock but joined after it, since Watch needs the mutex to leave its wait;
    // a second Stop finds an empty handle.
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

void DropWatch::Count(Kind kind, const char* what) {
  // Named before it is counted, so that a count the watch sees has its name.
  const char* none = nullptr;
  first_.compare_exchange_strong(none, what, std::memory_order_relaxed);
  dropped_[kind].fetch_add(1, std::memory_order_release);
}

void DropWatch::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kPoll, [this] { return stop_; })) {
    lock.unlock();
    Say(false);
    lock.lock();
  }
  lock.unlock();
  Say(true);
}

void DropWatch::Say(bool final) {
  const uint64_t calls = dropped_[kSlotCall].load(std::memory_order_acquire);
  const uint64_t events = dropped_[kEvent].load(std::memory_order_acquire);
  const uint64_t frames = dropped_[kCameraFrame].load(std::memory_order_acquire);
  const uint64_t total = calls + events + frames;
  if (total == said_) return;
  const int64_t now = BootTimeNs();
  if (said_ == 0) {
    const char* first = first_.load(std::memory_order_relaxed);
    __android_log_print(ANDROID_LOG_WARN, kLogTag,
                        "recording dropped its first record (%s): the recorder's queue is full; "
                        "a larger queue= or fewer frames (frames=every:N) lose less",
                        first != nullptr ? first : "a record");
    // A lone drop is fully told by its name; with 5 drops by the first poll, the count line
    // follows at once.
    if (total == 1) {
      said_ = total;
      said_at_ns_ = now;
      return;
    }
  } else if (!final && now - said_at_ns_ < kCountEveryNs) {
    return;
  }
  __android_log_print(
      ANDROID_LOG_WARN, kLogTag,
      "recording dropped %llu records so far (%llu slot calls, %llu events, "
      "%llu camera frames)",
      static_cast<unsigned long long>(total), static_cast<unsigned long long>(calls),
      static_cast<unsigned long long>(events), static_cast<unsigned long long>(frames));
  said_ = total;
  said_at_ns_ = now;
}

}  // namespace kavro::inspector
