// One kind of the runtime's deliveries in a replay (USB status, brightness,
// sensor, rotation, camera frames), played from a thread of its own as a
// runtime delivers each kind from a thread of its own.
//
// Each recorded delivery belongs to an epoch: the span after the k-th call
// of the kind's opening slot in the recording (the registration of its
// handler, for the camera the start of the preview), from k = 0. In the
// replay, the k-th call of the same slot opens epoch k: its deliveries then
// come in recorded order, each at its recorded time shifted to the replay's
// clock, and never sooner after the opening than it came after the
// recording's (a replay that runs behind the recording keeps the recorded
// intervals from the opening on, so that what the app does right after a
// registration is done before the first delivery, as it was); the kind's
// closing slot (the
// clear of the handler, the stop of the preview) ends the epoch, and waits
// for a delivery in flight, so that none comes after it returned. A
// delivery of an epoch the replay closed or went past before its time came,
// or that finds no handler registered, is skipped.
#ifndef KAVRO_REPLAY_STREAM_PLAYER_H
#define KAVRO_REPLAY_STREAM_PLAYER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/foundation/event_kind.h"

namespace kavro::replay {

// The report's name of each kind's stream of deliveries.
inline constexpr const char* kStreamNames[tools::kEventKinds] = {
    "usb_status", "brightness", "sensor", "rotation", "camera_frames"};

// A recorded delivery: its time on the recording's clock, its epoch, and
// for an event its words.
struct Delivery {
  int64_t time_ns = 0;
  int32_t epoch = 0;
  // Since the recording's opening of its epoch (0 for one before the first
  // opening).
  int64_t after_opening_ns = 0;
  uint32_t word_count = 0;
  uint64_t words[4] = {};
};

using AnyHandler = void (*)();

class StreamPlayer {
 public:
  // Calls the handler with the index-th delivery, on the player's thread;
  // false when it could not (a frame whose bytes cannot be read): counted
  // as skipped.
  using Deliver = std::function<bool(size_t index, const Delivery& delivery, AnyHandler handler,
                                     void* user_data)>;
  // Runs before the wait for the index-th delivery's time, on the player's
  // thread (the camera reads the frame's bytes there).
  using Prepare = std::function<void(size_t index)>;

  // shift_ns: the replay's clock minus the recording's.
  StreamPlayer(std::vector<Delivery> deliveries, int64_t shift_ns, Deliver deliver,
               Prepare prepare = nullptr);
  ~StreamPlayer();  // ends the thread
  StreamPlayer(const StreamPlayer&) = delete;
  StreamPlayer& operator=(const StreamPlayer&) = delete;

  // The handler the library registered (null: none) and its user-data word.
  void SetHandler(AnyHandler handler, void* user_data);
  // The opening slot was called: the next epoch begins.
  void Open();
  // The closing slot was called: the epoch ends once a delivery in flight
  // has returned; called from inside a delivery (of any kind) it returns at
  // once, since waiting there could wait for the caller itself.
  void Close();

  size_t recorded() const { return deliveries_.size(); }
  // The deliveries so far, taken at one moment so that they add up:
  // recorded = delivered + skipped + due. Skipped: every delivery neither
  // delivered nor due (due(): to come in the open epoch, the one in flight
  // included), so those of an epoch that is over or not open (yet), and
  // those that found no handler or could not be delivered.
  struct Counts {
    size_t delivered = 0;
    size_t skipped = 0;
    size_t due = 0;
  };
  Counts counts() const;
  size_t delivered() const { return counts().delivered; }
  size_t skipped() const { return counts().skipped; }
  // The deliveries of the open epoch still to come: not yet delivered or
  // skipped, a delivery in flight included (its handler has not returned).
  // 0 while no epoch is open: the closed one's rest is skipped.
  size_t due() const;

 private:
  void Run();
  size_t DueLocked() const;

  const std::vector<Delivery> deliveries_;
  const int64_t shift_ns_;
  const Deliver deliver_;
  const Prepare prepare_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  AnyHandler handler_ = nullptr;
  void* user_data_ = nullptr;
  int32_t epoch_ = -1;     // the replay's latest opening
  int64_t opened_ns_ = 0;  // its time on the replay's clock
  bool open_ = false;
  bool in_flight_ = false;
  bool stop_ = false;
  size_t next_ = 0;
  size_t delivered_ = 0;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_STREAM_PLAYER_H
