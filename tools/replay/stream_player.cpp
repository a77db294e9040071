#include "tools/replay/stream_player.h"

#include <algorithm>
#include <chrono>

#include "tools/foundation/boot_clock.h"

namespace kavro::replay {
namespace {

// Set on a player's thread while its handler runs. A close called from
// inside any delivery does not wait: for its own kind the delivery is the
// caller, and another kind's delivery in flight may itself be waiting to
// close this one (the sensor and rotation kinds are cleared together).
thread_local bool t_delivering = false;

}  // namespace

StreamPlayer::StreamPlayer(std::vector<Delivery> deliveries, int64_t shift_ns, Deliver deliver,
                           Prepare prepare)
    : deliveries_(std::move(deliveries)),
      shift_ns_(shift_ns),
      deliver_(std::move(deliver)),
      prepare_(std::move(prepare)),
      thread_(&StreamPlayer::Run, this) {}

StreamPlayer::~StreamPlayer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StreamPlayer::SetHandler(AnyHandler handler, void* user_data) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = handler;
    user_data_ = user_data;
  }
  changed_.notify_all();
}

void StreamPlayer::Open() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++epoch_;
    opened_ns_ = tools::BootTimeNs();
    open_ = true;
  }
  changed_.notify_all();
}

void StreamPlayer::Close() {
  std::unique_lock<std::mutex> lock(mutex_);
  open_ = false;
  changed_.notify_all();
  if (t_delivering) return;
  changed_.wait(lock, [this] { return !in_flight_; });
}

StreamPlayer::Counts StreamPlayer::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Counts counts;
  counts.delivered = delivered_;
  // A delivery in flight while its epoch closes is still to come.
  counts.due = open_ ? DueLocked() : in_flight_ ? 1 : 0;
  counts.skipped = deliveries_.size() - counts.delivered - counts.due;
  return counts;
}

size_t StreamPlayer::due() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return DueLocked();
}

size_t StreamPlayer::DueLocked() const {
  if (!open_) return 0;
  size_t due = in_flight_ ? 1 : 0;
  // As Run plays them: the open epoch's deliveries up to the first one of a
  // later epoch, which waits for its own opening.
  for (size_t i = next_; i < deliveries_.size() && deliveries_[i].epoch <= epoch_; ++i) {
    due += deliveries_[i].epoch == epoch_;
  }
  return due;
}

void StreamPlayer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  size_t prepared = deliveries_.size();  // none yet
  while (!stop_) {
    if (next_ >= deliveries_.size()) {
      changed_.wait(lock);
      continue;
    }
    const Delivery& delivery = deliveries_[next_];
    if (delivery.epoch < epoch_ || (!open_ && delivery.epoch == epoch_)) {
      ++next_;  // its epoch is over: skipped
      continue;
    }
    if (!open_ || delivery.epoch > epoch_) {
      changed_.wait(lock);
      continue;
    }
    if (prepare_ && prepared != next_) {
      const size_t index = next_;
      lock.unlock();
      prepare_(index);
      lock.lock();
      prepared = index;
      continue;  // the epoch may have changed meanwhile
    }
    const int64_t due =
        std::max(static_cast<int64_t>(static_cast<uint64_t>(delivery.time_ns) +
                                      static_cast<uint64_t>(shift_ns_)),
                 static_cast<int64_t>(static_cast<uint64_t>(opened_ns_) +
                                      static_cast<uint64_t>(delivery.after_opening_ns)));
    const int64_t now = tools::BootTimeNs();
    if (now < due) {
      changed_.wait_for(lock, std::chrono::nanoseconds(due - now));
      continue;
    }
    const size_t index = next_++;
    if (handler_ == nullptr) continue;  // nobody to receive it: skipped
    const AnyHandler handler = handler_;
    void* const user_data = user_data_;
    in_flight_ = true;
    lock.unlock();
    t_delivering = true;
    const bool delivered = deliver_(index, deliveries_[index], handler, user_data);
    t_delivering = false;
    lock.lock();
    in_flight_ = false;
    if (delivered) ++delivered_;
    changed_.notify_all();
  }
}

}  // namespace kavro::replay
