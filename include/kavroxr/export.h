// The visibility switches. Everything is hidden by default
// (-fvisibility=hidden); a declaration marked KAVRO_EXPORT is part of the
// binary interface of libGfxPluginKavroXRLoader.so.
#ifndef KAVROXR_EXPORT_H
#define KAVROXR_EXPORT_H

#if defined(KAVRO_BUILDING_LIBRARY)
#define KAVRO_EXPORT __attribute__((visibility("default")))
#else
#define KAVRO_EXPORT
#endif

/* Marks an entry point that a peer library (the XR runtime, the native XR
 * plug-in) defines and libGfxPluginKavroXRLoader.so looks up by name: the
 * peer exports it with default visibility, also when it is built with
 * -fvisibility=hidden. The library itself only declares these names. */
#if defined(KAVRO_BUILDING_LIBRARY)
#define KAVRO_PEER_EXPORT
#else
#define KAVRO_PEER_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define KAVRO_EXTERN_C_BEGIN extern "C" {
#define KAVRO_EXTERN_C_END }
#else
#define KAVRO_EXTERN_C_BEGIN
#define KAVRO_EXTERN_C_END
#endif

#endif  // KAVROXR_EXPORT_H
