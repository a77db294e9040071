#include "loader/tracker_switch.h"

namespace kavro {

void TrackerSwitch::Request(bool open) {
  uint64_t latest = requests_.load();
  while (!requests_.compare_exchange_weak(latest, (((latest >> 1) + 1) << 1) | (open ? 1 : 0))) {
  }
  // Another switch under way carries the request out once its slot returns.
  if (switching_.exchange(true)) return;
  for (;;) {
    uint64_t served = requests_.load();
    for (;;) {
      SwitchTo((served & 1) != 0);
      const uint64_t newer = requests_.load();
      if (newer == served) break;
      served = newer;
    }
    // An exchange rather than a plain store: the load below must not be
    // satisfied before the switch is seen free (arm64 code under qemu-user
    // lets a load pass a plain release store).
    switching_.exchange(false);
    // A request recorded after the last look may have found the switch still
    // taken and returned: take it again to carry that request out, unless
    // another thread already has. Every access here is sequentially
    // consistent, so either that request's thread takes the switch itself or
    // this look sees its request.
    if (requests_.load() == served || switching_.exchange(true)) return;
  }
}

void TrackerSwitch::SwitchTo(bool open) {
  if (IsOpen() == open) return;
  const Slot slot = (open ? open_slot_ : close_slot_)();
  if (slot == nullptr) return;
  slot();
  __atomic_store_n(flag_, open, __ATOMIC_RELEASE);
}

}  // namespace kavro
