#include "loader/tracker_switch.h"

namespace kavro {

void TrackerSwitch::Request(bool open) {
  uint64_t latest = requests_.load(std::memory_order_seq_cst);
  while (!requests_.compare_exchange_weak(latest, (((latest >> 1) + 1) << 1) | (open ? 1 : 0),
                                          std::memory_order_seq_cst)) {
  }
  // Another switch under way carries the request out once its slot returns.
  if (switching_.exchange(true, std::memory_order_seq_cst)) return;
  for (;;) {
    uint64_t served = requests_.load(std::memory_order_seq_cst);
    for (;;) {
      SwitchTo((served & 1) != 0);
      const uint64_t newer = requests_.load(std::memory_order_seq_cst);
      if (newer == served) break;
      served = newer;
    }
    // An exchange rather than a plain store: the load below must not be
    // satisfied before the switch is seen free (arm64 code under qemu-user
    // lets a load pass a plain release store).
    switching_.exchange(false, std::memory_order_seq_cst);
    // A request recorded after the last look may have found the switch still
    // taken and returned: take it again to carry that request out, unless
    // another thread already has. Every access here is sequentially
    // consistent, so either that request's thread takes the switch itself or
    // this look sees its request.
    if (requests_.load(std::memory_order_seq_cst) == served) return;
    if (switching_.exchange(true, std::memory_order_seq_cst)) return;
  }
}

void TrackerSwitch::SwitchTo(bool open) {
  if (IsOpen() == open) return;
  const Slot slot = (open ? open_slot_ : close_slot_)();
  if (slot == nullptr) return;
  slot();
  StoreShared<kRelease>(*flag_, open);  // after the slot returned
}

}  // namespace kavro
