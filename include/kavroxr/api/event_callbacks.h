// Runtime events for the managed scripts: USB connection, display brightness,
// sensor data and rotation data.
//
// The scripts register one callback per kind with a setOn...Update function
// and drop it with the matching clearOn...Update. The library registers its
// own handlers (the on...Update functions) with the runtime, which calls them
// on threads of its own; each handler calls the managed callback synchronously
// on that thread. Brightness, sensor and rotation callbacks run while their
// kind's lock is held: callbacks of one kind never overlap. A clearing made
// outside every callback returns only once a running callback of its kind
// has finished, and no callback of that kind runs after it returns.
//
// A callback may set or clear callbacks of any kind, its own included, and
// the camera callback too. Inside a callback these calls never wait and take
// no lock: a clearing drops the callback at once (and still tells the
// runtime where the runtime can unregister), but a callback of that kind
// that another runtime thread had already picked up may still run once more.
// What such a call (or an open or close of a tracker) asks of the runtime
// reaches it on the same thread once the callback's handler has released its
// kind's lock, before the handler returns, in the order asked; from the USB
// callback, which runs under no lock, at once.
#ifndef KAVROXR_API_EVENT_CALLBACKS_H
#define KAVROXR_API_EVENT_CALLBACKS_H

#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/export.h"

KAVRO_EXTERN_C_BEGIN

/* Managed callbacks. The sensor and rotation words are the runtime's 64-bit
 * values, handed on unread and in the order the runtime gave them. */
typedef void (*KavroUsbStatusCallback)(bool connected);
typedef void (*KavroGlassBrightCallback)(int32_t brightness);
typedef void (*KavroSensorCallback)(void* a, void* b, void* c, void* d);
typedef void (*KavroRotationCallback)(void* a, void* b, void* c);

/* The registered callbacks, null while none is registered. */
KAVRO_EXPORT extern KavroUsbStatusCallback notifyCSharpUsb;
KAVRO_EXPORT extern KavroGlassBrightCallback notifyCSharpBright;
KAVRO_EXPORT extern KavroSensorCallback notifyCSharpSensor;
KAVRO_EXPORT extern KavroRotationCallback notifyCSharpRotation;

/* One lock per locked kind (USB events are not serialised). Default
 * attributes, statically initialised, never destroyed: they live as long as
 * the library. */
KAVRO_EXPORT extern pthread_mutex_t mutexBright;
KAVRO_EXPORT extern pthread_mutex_t mutexSensor;
KAVRO_EXPORT extern pthread_mutex_t mutexRotation;

/* Registration and clearing, for the managed scripts' thread. */
KAVRO_EXPORT void setOnUsbStatusUpdate(KavroUsbStatusCallback callback);
/* The runtime is not told. Returns once every USB handler that may still
 * call the cleared callback has finished, so it is not called after this
 * returns (when called from inside a callback of any kind, it does not
 * wait). */
KAVRO_EXPORT void clearOnUsbStatusUpdate(void);
KAVRO_EXPORT void setOnGlassBrightUpdate(KavroGlassBrightCallback callback);
/* Does nothing but log when the runtime offers no way to unregister. */
KAVRO_EXPORT void clearOnGlassBrightUpdate(void);
/* Registers the sensor and the rotation handler with the runtime at once. */
KAVRO_EXPORT void setOnSensorUpdate(KavroSensorCallback callback);
/* Does nothing but log when the runtime offers no way to unregister. */
KAVRO_EXPORT void clearOnSensorUpdate(void);
/* Only stores the callback: rotation events arrive while the sensor
 * registration is in place. */
KAVRO_EXPORT void setOnRotationUpdate(KavroRotationCallback callback);
/* The runtime is not told. */
KAVRO_EXPORT void clearOnRotationUpdate(void);

/* The handlers the runtime calls; user_data is the null word given at
 * registration and is not read. */
KAVRO_EXPORT void onUsbStatusUpdate(int32_t status, void* user_data);
KAVRO_EXPORT void onGlassBrightUpdate(int32_t brightness, void* user_data);
KAVRO_EXPORT void onSensorUpdate(void* a, void* b, void* c, void* d, void* user_data);
KAVRO_EXPORT void onRotationUpdate(void* a, void* b, void* c, void* user_data);

KAVRO_EXTERN_C_END

#endif  // KAVROXR_API_EVENT_CALLBACKS_H
