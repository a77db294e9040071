// Phone tracking: no flag and no cache, every call reaches the runtime. The
// phone pose request is stamped with the boot-time clock.
#include "kavroxr/api/phone_tracking.h"

#include <time.h>

#include "base/log.h"
#include "loader/deferred_slot_calls.h"
#include "loader/pose_fetch.h"
#include "loader/slot_call.h"

namespace rt = kavro::rt;

namespace cbdt {

// The clock is always present on the target; should the call fail anyway,
// the zeroed record gives 0.
int64_t GetBootTimeNano() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + static_cast<int64_t>(now.tv_nsec);
}

}  // namespace cbdt

extern "C" {

void openPhoneTracker(void) {
  KAVRO_LOGI("openPhoneTracker");
  kavro::CallSlotOutsideLocks([] { rt::Call<&RuntimeApi::openPhoneTracker>(); });
}

void closePhoneTracker(void) {
  KAVRO_LOGI("closePhoneTracker");
  kavro::CallSlotOutsideLocks([] { rt::Call<&RuntimeApi::closePhoneTracker>(); });
}

void getPhonePoseOld(int64_t timestamp, Position3f* position, Quaternion4f* orientation) {
  kavro::CopyPose(kavro::FetchPose<&RuntimeApi::getPhonePose>(timestamp), position, orientation);
}

void getPhonePose(RuntimePose* pose) {
  const auto slot = rt::Get<&RuntimeApi::getPhonePose>();
  if (slot == nullptr) {
    pose->orientation = kavro::kIdentityOrientation;  // the position is left as it was
    return;
  }
  // The caller's record itself, not pre-filled: what the runtime does not
  // write keeps the caller's contents.
  slot(cbdt::GetBootTimeNano(), pose);
}

void recenterPhonePose(void) {
  KAVRO_LOGI("recenterPhonePose");
  rt::Call<&RuntimeApi::recenterPhonePose>(1);
}

void recenterPhonePoseYPR(void) {
  KAVRO_LOGI("recenterPhonePoseYPR");
  rt::Call<&RuntimeApi::recenterPhonePose>(0);
}

}  // extern "C"
