// Phone tracking and the boot-time clock that stamps its pose requests.
#ifndef KAVROXR_API_PHONE_TRACKING_H
#define KAVROXR_API_PHONE_TRACKING_H

#include <stdint.h>

#include "kavroxr/export.h"
#include "kavroxr/runtime_api.h"

KAVRO_EXTERN_C_BEGIN

KAVRO_EXPORT void openPhoneTracker(void);
KAVRO_EXPORT void closePhoneTracker(void);
/* The pose at the caller's time stamp; the identity pose when the runtime
 * does not offer it. */
KAVRO_EXPORT void getPhonePoseOld(int64_t timestamp, Position3f* position,
                                  Quaternion4f* orientation);
/* The runtime writes the current pose straight into the caller's record
 * (room for a whole RuntimePose). Without a runtime only the orientation is
 * set, to (0, 0, 0, 1). */
KAVRO_EXPORT void getPhonePose(RuntimePose* pose);
KAVRO_EXPORT void recenterPhonePose(void);
KAVRO_EXPORT void recenterPhonePoseYPR(void);

KAVRO_EXTERN_C_END

#ifdef __cplusplus
namespace cbdt {
/* Nanoseconds on the boot-time clock, which keeps counting in sleep. */
KAVRO_EXPORT int64_t GetBootTimeNano();
}  // namespace cbdt
#endif

#endif  // KAVROXR_API_PHONE_TRACKING_H
