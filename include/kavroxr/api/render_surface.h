// The timewarp activity's render surface as a native window, the viewport
// size, and the nine output string buffers that the text getters fill.
//
// The buffers are reachable from the activity's surface creation to its
// destruction; outside that span the pointers are null and every getter that
// would fill one answers as for an empty runtime slot. The library owns
// them: a getter returns a pointer into its buffer, and the next call of the
// same getter overwrites it. A returned pointer stays readable for the life
// of the process, also after the surface is gone (the memory is never freed
// and is reachable again at the next creation), so a thread that cannot know
// when the surface goes may still read the text it was given.
#ifndef KAVROXR_API_RENDER_SURFACE_H
#define KAVROXR_API_RENDER_SURFACE_H

#include <jni.h>
#include <stdint.h>

#include "kavroxr/export.h"

KAVRO_EXTERN_C_BEGIN

typedef struct ANativeWindow ANativeWindow;

/* The window of the activity's surface (one reference held by the library);
 * null while there is no surface. */
KAVRO_EXPORT extern ANativeWindow* nativeWindow;
/* The last values given to setScreenParams; 0 at load. */
KAVRO_EXPORT extern int32_t viewportWidth;
KAVRO_EXPORT extern int32_t viewportHeight;

/* The output string buffers; capacities include the terminating zero. */
KAVRO_EXPORT extern char* outputName;      /* 50, getGlassName */
KAVRO_EXPORT extern char* outputTypeId;    /* 50, getGlassTypeId */
KAVRO_EXPORT extern char* outputSeed;      /* 50, getGlassSeed */
KAVRO_EXPORT extern char* outputSn;        /* 50, getGlassSn */
KAVRO_EXPORT extern char* outputFV;        /* 50, getGlassFirmwareVersion */
KAVRO_EXPORT extern char* outputDebugInfo; /* 600, getDebugInfo */
KAVRO_EXPORT extern char* outputCal;       /* 3000, getGlassCalFile */
KAVRO_EXPORT extern char* outputSDKType;   /* 50, getSDKType */
KAVRO_EXPORT extern char* propertiesValue; /* 50, getPropertiesValue */

/* Native methods of com.kavro.qvsunityplugin.atw.QVSATWActivity, found by
 * the Java runtime through their names. Creation takes the surface's window
 * and makes the output buffers reachable (the same memory every time);
 * destruction releases the window and sets the buffer pointers to null. */
KAVRO_EXPORT void Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(
    JNIEnv* env, jobject activity, jobject surface);
KAVRO_EXPORT void Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeDestroySurface(
    JNIEnv* env, jobject activity, jobject surface);

/* The current window, without a reference for the caller. */
KAVRO_EXPORT ANativeWindow* getANativeWindow(void);
KAVRO_EXPORT void setScreenParams(int32_t width, int32_t height);
/* Both pointers must be valid. */
KAVRO_EXPORT void getScreenParams(int32_t* out_width, int32_t* out_height);

KAVRO_EXTERN_C_END

#endif  // KAVROXR_API_RENDER_SURFACE_H
