// The open flag of a runtime tracker (head, gesture) and the rule for
// changing it: open calls the runtime only while the flag is false, close
// only while it is true, and an empty slot leaves the flag as it is.
//
// No lock is held while a runtime slot runs: the runtime's open or close may
// wait for its own event threads, whose managed callbacks may well open or
// close the same tracker. One thread at a time switches the tracker; a
// request made while a switch is under way (on another thread, or from
// inside the slot on the switching thread itself) is recorded and returns at
// once, and the switching thread, once its slot has returned, carries out the
// latest request recorded meanwhile. So two threads opening at once call the
// runtime once, and of opposite requests the last one wins.
//
// Neither is a per-frame path; the flag itself is read without waiting.
//
// Ordering. The requests and the switch are a store-then-load place: a
// requester records its request and then tries to take the switch; the
// switching thread frees the switch and then looks for a request recorded
// meanwhile. One of the two must see the other's store, so every access to
// requests_ and switching_ is sequentially consistent (see Request). The
// exported flag is stored with release once the slot has returned and read
// with acquire: a thread that finds the tracker open also finds what the
// switching thread did before (the runtime's open slot has returned).
// Successive switchers are ordered by switching_ itself.
#ifndef KAVRO_LOADER_TRACKER_SWITCH_H
#define KAVRO_LOADER_TRACKER_SWITCH_H

#include <atomic>
#include <cstdint>

#include "base/shared_global.h"

namespace kavro {

class TrackerSwitch {
 public:
  using Slot = void (*)();
  // Looks the runtime's open (or close) slot up at the moment of the call;
  // null when the runtime does not offer it.
  using SlotLookup = Slot (*)();

  // flag is the tracker's exported global.
  constexpr TrackerSwitch(bool* flag, SlotLookup open_slot, SlotLookup close_slot)
      : flag_(flag), open_slot_(open_slot), close_slot_(close_slot) {}
  TrackerSwitch(const TrackerSwitch&) = delete;
  TrackerSwitch& operator=(const TrackerSwitch&) = delete;

  bool IsOpen() const { return LoadShared<kAcquire>(*flag_); }

  void Open() { Request(true); }
  void Close() { Request(false); }

 private:
  void Request(bool open);
  // Calls the slot that brings the tracker to the wanted state, if it is not
  // there yet and the slot is present.
  void SwitchTo(bool open);

  bool* flag_;
  SlotLookup open_slot_;
  SlotLookup close_slot_;
  // The latest request: the number of requests made so far, shifted left by
  // one, with the wanted state in the lowest bit (1 for open). A new request
  // always changes the value, even when it wants the same state as the last.
  std::atomic<uint64_t> requests_{0};
  // True while a thread is switching the tracker.
  std::atomic<bool> switching_{false};
};

}  // namespace kavro

#endif  // KAVRO_LOADER_TRACKER_SWITCH_H
