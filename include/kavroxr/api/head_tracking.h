// Head tracking: tracking type, open and close, poses for a time stamp,
// recentring, the tracking state and debug text, and the render-pose cache.
//
// Positions and orientations reach the caller exactly as the runtime wrote
// them; an empty runtime slot gives the identity pose, orientation
// (0, 0, 0, 1) and position (0, 0, 0). The pose functions take valid output
// storage, allocate nothing, take no lock and log nothing.
#ifndef KAVROXR_API_HEAD_TRACKING_H
#define KAVROXR_API_HEAD_TRACKING_H

#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/export.h"
#include "kavroxr/runtime_api.h"

KAVRO_EXTERN_C_BEGIN

/* The tracking type last set by setHeadTrackingType; 0 at load. */
KAVRO_EXPORT extern int32_t headTrackingType;
/* The runtime's head tracker was opened here and not closed since. */
KAVRO_EXPORT extern bool isHeadTrackerInit;
/* The render pose: the last pose fetched by getHeadPoseWithFlag with flag 1,
 * and the derived pose for the same time stamp. Updated as a whole; read it
 * through getHeadPoseRHS and getHeadPosePysRHS, which never see a partial
 * update. The orientations start as (0, 0, 0, 0). */
KAVRO_EXPORT extern int64_t timestampRender;
KAVRO_EXPORT extern Position3f positionRender;
KAVRO_EXPORT extern Quaternion4f orientationRender;
KAVRO_EXPORT extern int64_t timestampRenderPys;
KAVRO_EXPORT extern Position3f positionRenderPys;
KAVRO_EXPORT extern Quaternion4f orientationRenderPys;
/* Warm-up counter of processHeadPose: 10 at load, stops at 0. */
KAVRO_EXPORT extern int32_t count;

KAVRO_EXPORT void setHeadTrackingType(int32_t type);
KAVRO_EXPORT int32_t getHeadTrackingType(void);
KAVRO_EXPORT void setSlamCoordinateSystem(int32_t value);
/* Open and close never wait for each other: while an open or a close of the
 * tracker is under way (on another thread, or further up this thread, from
 * inside the runtime's slot), a request returns at once, and the thread
 * switching the tracker carries out the latest request once the runtime's
 * slot has returned. Called from a brightness, sensor, rotation or camera
 * callback, the request reaches the runtime once that callback's handler
 * has released its lock, before it returns (see event_callbacks.h). */
KAVRO_EXPORT void openHeadTracker(void);
/* Leaves the tracker open while the application is paused with the screen
 * off. */
KAVRO_EXPORT void closeHeadTracker(void);
KAVRO_EXPORT void recenterHeadPose(void);
KAVRO_EXPORT void recenterHeadPoseYPR(void);
/* 1 when the runtime does not offer it. */
KAVRO_EXPORT int32_t getSlamState(void);
/* The runtime's text in the library's debug buffer, or the constant
 * "Slam Not Initialized" when the runtime or the buffer is missing. */
KAVRO_EXPORT const char* getDebugInfo(void);

KAVRO_EXPORT void getHeadPose(int64_t timestamp, Position3f* position, Quaternion4f* orientation);
/* With flag 1 the pose (and the derived pose for the same time stamp)
 * becomes the render pose. */
KAVRO_EXPORT void getHeadPoseWithFlag(int32_t flag, int64_t timestamp, Position3f* position,
                                      Quaternion4f* orientation);
KAVRO_EXPORT void getHistoryHeadPoseRHS(int64_t timestamp, Position3f* position,
                                        Quaternion4f* orientation);
KAVRO_EXPORT void getHistoryHeadPosePysRHS(int64_t timestamp, Position3f* position,
                                           Quaternion4f* orientation);
KAVRO_EXPORT void getHeadPoseOriginRHS(int64_t timestamp, Position3f* position,
                                       Quaternion4f* orientation);
KAVRO_EXPORT void getHeadPoseOffsetRHS(Position3f* position, Quaternion4f* orientation);
/* The render pose and its time stamp, without reaching the runtime. */
KAVRO_EXPORT int64_t getHeadPoseRHS(Position3f* position, Quaternion4f* orientation);
KAVRO_EXPORT int64_t getHeadPosePysRHS(Position3f* position, Quaternion4f* orientation);
/* Rewrites the record by the tracking type and, except on the Terrabox
 * host, blanks the first ten calls made while the type is not 3. */
KAVRO_EXPORT void processHeadPose(RuntimePose* pose);

KAVRO_EXTERN_C_END

#endif  // KAVROXR_API_HEAD_TRACKING_H
