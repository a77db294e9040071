// The connected glasses: USB connection, identifiers, name, firmware version
// and display brightness. The text getters return a pointer into their own
// output string buffer (see render_surface.h), or null when the runtime does
// not offer the text or there is no surface (the buffers are not reachable).
#ifndef KAVROXR_API_GLASS_INFO_H
#define KAVROXR_API_GLASS_INFO_H

#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/export.h"

KAVRO_EXTERN_C_BEGIN

KAVRO_EXPORT bool isUsbConnect(void);
KAVRO_EXPORT int32_t getGlassProductId(void);
KAVRO_EXPORT const char* getGlassName(void);
KAVRO_EXPORT const char* getGlassTypeId(void);
KAVRO_EXPORT const char* getGlassSeed(void);
KAVRO_EXPORT const char* getGlassSn(void);
KAVRO_EXPORT const char* getGlassFirmwareVersion(void);
KAVRO_EXPORT void setGlassBrightness(int32_t brightness);
/* 80 when the runtime does not offer it. */
KAVRO_EXPORT int32_t getGlassBrightness(void);

KAVRO_EXTERN_C_END

#endif  // KAVROXR_API_GLASS_INFO_H
