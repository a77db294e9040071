// Vsync timing: the latest vsync time stamp and a running estimate of the
// refresh period, handed out as one record by value.
#ifndef KAVROXR_API_VSYNC_TIMING_H
#define KAVROXR_API_VSYNC_TIMING_H

#include <stddef.h>
#include <stdint.h>

#include "kavroxr/export.h"

KAVRO_EXTERN_C_BEGIN

typedef struct VsyncData {
  uint8_t reserved[8];     /* never written; zero */
  double vsyncPeriodNs;    /* 0 until the first update */
  double vsyncTimestampNs; /* 0 until the first update */
} VsyncData;

/* The record of the latest update. Read it through getVsyncData, which
 * never sees a partial update. */
KAVRO_EXPORT extern VsyncData vsyncData;

/* Asks the runtime for the latest vsync, updates the estimate and returns
 * the updated record; with no runtime, the record unchanged. Safe to call
 * from several threads at once: every caller gets one whole update. */
KAVRO_EXPORT VsyncData getVsyncData(void);

KAVRO_EXTERN_C_END

#ifdef __cplusplus
#define KAVRO_VSYNC_ASSERT_(cond, msg) static_assert(cond, msg)
#else
#define KAVRO_VSYNC_ASSERT_(cond, msg) _Static_assert(cond, msg)
#endif
KAVRO_VSYNC_ASSERT_(sizeof(VsyncData) == 24, "VsyncData is 24 bytes");
KAVRO_VSYNC_ASSERT_(offsetof(VsyncData, reserved) == 0, "reserved at 0");
KAVRO_VSYNC_ASSERT_(offsetof(VsyncData, vsyncPeriodNs) == 8, "vsyncPeriodNs at 8");
KAVRO_VSYNC_ASSERT_(offsetof(VsyncData, vsyncTimestampNs) == 16, "vsyncTimestampNs at 16");
#undef KAVRO_VSYNC_ASSERT_

#endif  // KAVROXR_API_VSYNC_TIMING_H
