// The glasses' camera: preview control, camera parameters, and delivery of
// every preview frame to a managed callback.
//
// Frames arrive from the runtime on threads of its own and reach the managed
// callback synchronously on that thread while mutexCamera is held, in the
// form chosen at registration (cameraDataType, one of KavroCameraDataType
// below; any other value delivers nothing). The ARGB and NV21 forms use the
// first frame after a registration (and the first frame of a new width or
// height) to prepare and do not deliver it. Pointers handed to the callback
// are valid only while it runs.
//
// A callback of any kind, the frame callback included, may register or clear
// the camera callback: inside a callback these take no lock and do not wait.
// The work buffers a clearing drops there are freed under mutexCamera once
// the frame in delivery has been delivered, or at the latest by the next
// frame or the next registration or clearing.
#ifndef KAVROXR_API_CAMERA_H
#define KAVROXR_API_CAMERA_H

#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/export.h"

KAVRO_EXTERN_C_BEGIN

/* The delivery forms: the values of cameraDataType and of
 * setOnCameraDataUpdate's data_type. */
enum KavroCameraDataType {
  /* The library's ARGB work buffer (libyuv's ARGB, 4 bytes a pixel) and
   * cameraDataSize. */
  KAVRO_CAMERA_DATA_ARGB = 1,
  /* The library's NV21 work buffer and cameraDataSizeNv21, or the runtime's
   * own frame and its size when frames have exactly the NV21 size. */
  KAVRO_CAMERA_DATA_NV21 = 2,
  /* The runtime's own frame and its size, every frame. */
  KAVRO_CAMERA_DATA_DIRECT = 3
};

/* The managed frame callback: frame bytes, their size, width, height and the
 * runtime's 64-bit value of the frame, unchanged. */
typedef void (*KavroCameraDataCallback)(uint8_t* data, uint32_t size, int32_t width, int32_t height,
                                        int64_t value);

/* Frame-delivery state, zero or null at load. The library changes the work
 * buffers, their sizes and direct mode only while holding mutexCamera; a
 * registration or clearing from inside a callback changes the callback and
 * the form without it. */
KAVRO_EXPORT extern KavroCameraDataCallback notifyCSharpCamera;
KAVRO_EXPORT extern uint8_t cameraDataType;
/* Frames go to the callback without copy or conversion. */
KAVRO_EXPORT extern bool sendDataDirect;
/* NV21 work buffer, null when not allocated; cameraDataSizeNv21 bytes are
 * delivered. */
KAVRO_EXPORT extern uint8_t* cameraDataNv21;
KAVRO_EXPORT extern uint32_t cameraDataSizeNv21;
/* ARGB work buffer of cameraDataSize bytes, null when not allocated. */
KAVRO_EXPORT extern uint8_t* cameraData;
KAVRO_EXPORT extern uint32_t cameraDataSize;
/* Default attributes, statically initialised, never destroyed. */
KAVRO_EXPORT extern pthread_mutex_t mutexCamera;

/* Preview control; nothing happens when the runtime lacks the operation. */
KAVRO_EXPORT void startCameraPreview(void);
KAVRO_EXPORT void stopCameraPreview(void);
/* True only when the runtime answers 1. */
KAVRO_EXPORT bool isPreviewing(void);
/* Writes width to dimen[0] and height to dimen[1]; both stay unchanged when
 * the runtime lacks the operation. */
KAVRO_EXPORT void getPreviewDimen(int32_t* dimen);

/* Camera parameters: the runtime fills the caller's buffer, whose element
 * type and count are agreed between the runtime and the caller; the buffer
 * stays untouched when the runtime lacks the operation. */
KAVRO_EXPORT void getFocalLength(void* out);
KAVRO_EXPORT void getPrincipalPoint(void* out);
KAVRO_EXPORT void getImageDimensions(void* out);
KAVRO_EXPORT void getDistortion(void* out);
KAVRO_EXPORT void getCameraYPR(void* out);
/* 0.0 when the runtime lacks the operation. */
KAVRO_EXPORT float getUpForwardInfluencePow(void);

/* Stores the callback and the delivery form (a KavroCameraDataType; any other
 * value delivers nothing) and registers the frame handler with the runtime. */
KAVRO_EXPORT void setOnCameraDataUpdate(KavroCameraDataCallback callback, uint8_t data_type);
/* Drops the callback and frees the work buffers, once a frame in delivery has
 * been delivered. The runtime is not told. Called from inside a callback, it
 * drops the callback at once and leaves the freeing to the frame handler. */
KAVRO_EXPORT void clearOnCameraDataUpdate(void);

/* Converts a width x height NV21 image (luminance plane with row stride
 * width, then the interleaved V/U plane with row stride width) into libyuv's
 * ARGB with row stride width * 4. Returns libyuv's status: 0 on success, -1
 * (nothing converted) for null buffers or a width or height that is zero,
 * negative or too large for the row stride. */
KAVRO_EXPORT int32_t nv21ToArgb(const uint8_t* nv21, uint8_t* argb, int32_t width, int32_t height);

/* The frame handler the runtime calls; user_data is the null word given at
 * registration and is not read. */
KAVRO_EXPORT void onCameraDataUpdate(uint8_t* frame, uint32_t size, uint16_t width, uint16_t height,
                                     int64_t value, void* user_data);

KAVRO_EXTERN_C_END

#endif  // KAVROXR_API_CAMERA_H
