// Hand tracking. Apart from the open flag nothing is kept: every getter
// forwards to the runtime and gives 0 (0.0 for the pinch distance) when the
// runtime does not offer it. The buffer getters take the caller's buffer
// first and hand it to the runtime untouched; its size and layout are agreed
// between the caller and the runtime. The getters allocate nothing, copy
// nothing and log nothing.
#ifndef KAVROXR_API_GESTURE_TRACKING_H
#define KAVROXR_API_GESTURE_TRACKING_H

#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/export.h"

KAVRO_EXTERN_C_BEGIN

/* The runtime's gesture tracker was opened here and not closed since. */
KAVRO_EXPORT extern bool isGestureTrackerInit;

/* As for the head tracker: a request made while an open or a close is under
 * way returns at once, and the switching thread carries out the latest
 * request once the runtime's slot has returned. */
KAVRO_EXPORT void openGestureTracker(void);
/* Leaves the tracker open while the application is paused with the screen
 * off. */
KAVRO_EXPORT void closeGestureTracker(void);

/* Asks the runtime to prepare first; 0 when it cannot prepare. */
KAVRO_EXPORT int32_t getTrackingHandNum(void);
KAVRO_EXPORT int32_t getTrackingHandLrHand(int32_t hand);
KAVRO_EXPORT int32_t getTrackingHandOrientation(int32_t hand);
KAVRO_EXPORT int32_t getTrackingGestureType(int32_t hand);
KAVRO_EXPORT int32_t getTrackingHandCombineGestureType(int32_t hand);
KAVRO_EXPORT int32_t getTrackingHandPinchState(int32_t hand);
KAVRO_EXPORT float getTrackingHandPinchDistance(int32_t hand);
KAVRO_EXPORT int32_t getTrackingHandVertsNum(void);
KAVRO_EXPORT int32_t getTrackingHandSkeletonNum(void);

KAVRO_EXPORT void getTrackingHandVertsNDC(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandVertsCAM(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandSkeletonNDC(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandSkeletonCAM(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandRootRotation(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandRootRotationEuler(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandRootRotationAxisCAM(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandStableAnchorPoint(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandSkeletonRotationAll(void* buffer, int32_t hand, int32_t second);
KAVRO_EXPORT void getTrackingHandVertsCAM_GLAxis(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandSkeletonCAM_GLAxis(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandRootRotation_GLAxis(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandRootRotationEuler_GLAxis(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandRootRotationAxisCAM_GLAxis(void* buffer, int32_t hand);
KAVRO_EXPORT void getTrackingHandSkeletonRotationAll_GLAxis(void* buffer, int32_t hand,
                                                            int32_t second);

KAVRO_EXPORT void setUseDsp(int32_t value);
KAVRO_EXPORT void setUseFishEyeDistort(int32_t value);
KAVRO_EXPORT void setMaxHandNum(int32_t value);
/* The caller's text goes to the runtime as it is, not copied. */
KAVRO_EXPORT void setGestureLogLevel(const char* level);
KAVRO_EXPORT void setUseSkeletonAdjustor(int32_t first, int32_t second);
KAVRO_EXPORT void setPinchSensitivity(float first, float second);
KAVRO_EXPORT int64_t getCurrentFrameTimeStamp(void);

/* Kept for callers of older versions: they never reach the runtime. The
 * first leaves the buffer untouched, the second answers 0. */
KAVRO_EXPORT void getTrackingHandVelocity(void* buffer, int32_t hand);
KAVRO_EXPORT int64_t getFinishProcessTimeStamp(void);

KAVRO_EXTERN_C_END

#endif  // KAVROXR_API_GESTURE_TRACKING_H
