// The runtime's calibration file and optical configuration texts, by key.
#ifndef KAVROXR_API_CONFIG_DATA_H
#define KAVROXR_API_CONFIG_DATA_H

#include "kavroxr/export.h"

KAVRO_EXTERN_C_BEGIN

/* The calibration file in the library's 3000-byte buffer, or null when the
 * runtime does not offer it or there is no surface (the buffers are not
 * reachable). */
KAVRO_EXPORT const char* getGlassCalFile(void);

KAVRO_EXTERN_C_END

#ifdef __cplusplus
#include <string>

/* These replace the caller's string with exactly the bytes the runtime
 * reports (zero bytes included), and leave it as it was when the runtime
 * offers no data. The string type is the shared C++ runtime's (both sides
 * must link the same one); an allocation failure while assigning propagates
 * to the caller. A null pointer is ignored. */
extern "C" {
KAVRO_EXPORT void getYyOstConfig(std::string* out);
KAVRO_EXPORT void getZqOstConfig(std::string* out);
KAVRO_EXPORT void getEzCalConfig(std::string* out);
}
#endif

#endif  // KAVROXR_API_CONFIG_DATA_H
