// The library's one visibility switch. Everything is hidden by default
// (-fvisibility=hidden); a declaration marked KAVRO_EXPORT is part of the
// binary interface of libGfxPluginKavroXRLoader.so.
#ifndef KAVROXR_EXPORT_H
#define KAVROXR_EXPORT_H

#if defined(KAVRO_BUILDING_LIBRARY)
#define KAVRO_EXPORT __attribute__((visibility("default")))
#else
#define KAVRO_EXPORT
#endif

#ifdef __cplusplus
#define KAVRO_EXTERN_C_BEGIN extern "C" {
#define KAVRO_EXTERN_C_END }
#else
#define KAVRO_EXTERN_C_BEGIN
#define KAVRO_EXTERN_C_END
#endif

#endif  // KAVROXR_EXPORT_H
