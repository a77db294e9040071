// The slot wrappers: one per slot of the slot list, all made from one
// template. A wrapper calls the runtime's slot with the caller's arguments
// (a registered handler replaced by its wrapper), times the call on the
// boot clock, notes the thread, checks the answer against the contract of
// its kind of slot, hands the call to the session observer, and returns the
// runtime's answer untouched. The runtime writes into guarded copies of the
// caller's buffers and records (guarded_buffers.h), whose bytes within
// their capacity go back to the caller unchanged; otherwise what the
// runtime wrote is only read.
#ifndef KAVRO_INSPECTOR_SLOT_WRAPPERS_H
#define KAVRO_INSPECTOR_SLOT_WRAPPERS_H

#include "kavroxr/runtime_api.h"

namespace kavro::inspector {

// After the environment call: keeps the runtime's address of every callable
// slot it filled and puts the slot's wrapper in its place; empty and
// reserved slots stay as the runtime left them. A slot that already holds
// its wrapper (a runtime that copied an earlier table) keeps the address
// kept before. Returns how many slots hold a wrapper.
int InstallSlotWrappers(RuntimeApi* table);

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_SLOT_WRAPPERS_H
