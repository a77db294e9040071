// How long the lifecycle slots may take: the trackers' open and close, the
// camera preview's start and stop, the handlers' registrations and clears.
// Each has a warning level (above it the check warns) and a failure level
// (above it the check fails), as the runtime header states
// them. The app calls these on its main thread: a slow one stalls the app.
#ifndef KAVRO_INSPECTOR_LIFECYCLE_BOUNDS_H
#define KAVRO_INSPECTOR_LIFECYCLE_BOUNDS_H

#include <cstdint>

#include "kavroxr/runtime_api.h"
#include "tools/foundation/slot_model.h"

namespace kavro::inspector {

struct LifecycleBound {
  int slot;
  int64_t warning_ns;
  int64_t failure_ns;
};

inline constexpr int64_t kTrackerWarningNs = 100000000, kTrackerFailureNs = 500000000;
inline constexpr int64_t kPreviewWarningNs = 200000000, kPreviewFailureNs = 1000000000;
inline constexpr int64_t kRegistrationWarningNs = 10000000, kRegistrationFailureNs = 100000000;

inline constexpr LifecycleBound kLifecycleBounds[] = {
    {KAVRO_SLOT_openHeadTracker, kTrackerWarningNs, kTrackerFailureNs},
    {KAVRO_SLOT_closeHeadTracker, kTrackerWarningNs, kTrackerFailureNs},
    {KAVRO_SLOT_openPhoneTracker, kTrackerWarningNs, kTrackerFailureNs},
    {KAVRO_SLOT_closePhoneTracker, kTrackerWarningNs, kTrackerFailureNs},
    {KAVRO_SLOT_openGestureTracker, kTrackerWarningNs, kTrackerFailureNs},
    {KAVRO_SLOT_closeGestureTracker, kTrackerWarningNs, kTrackerFailureNs},
    {KAVRO_SLOT_startCameraPreview, kPreviewWarningNs, kPreviewFailureNs},
    {KAVRO_SLOT_stopCameraPreview, kPreviewWarningNs, kPreviewFailureNs},
    {KAVRO_SLOT_setOnUsbStatusUpdate, kRegistrationWarningNs, kRegistrationFailureNs},
    {KAVRO_SLOT_setOnGlassBrightUpdate, kRegistrationWarningNs, kRegistrationFailureNs},
    {KAVRO_SLOT_clearOnGlassBrightUpdate, kRegistrationWarningNs, kRegistrationFailureNs},
    {KAVRO_SLOT_setOnSensorUpdate, kRegistrationWarningNs, kRegistrationFailureNs},
    {KAVRO_SLOT_clearOnSensorUpdate, kRegistrationWarningNs, kRegistrationFailureNs},
    {KAVRO_SLOT_setOnCameraDataUpdate, kRegistrationWarningNs, kRegistrationFailureNs},
};

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_LIFECYCLE_BOUNDS_H
