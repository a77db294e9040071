// The SDK type and the named text properties of the application's Java
// control class. Callable on any thread; before initialisation they answer
// as when the Java method is missing.
#ifndef KAVROXR_API_SDK_PROPERTIES_H
#define KAVROXR_API_SDK_PROPERTIES_H

#include "kavroxr/export.h"

KAVRO_EXTERN_C_BEGIN

/* The SDK type in the library's buffer (at most 49 bytes), or the constant
 * "qvs" whenever no type can be obtained. */
KAVRO_EXPORT const char* getSDKType(void);
/* Null key or value: nothing is sent. */
KAVRO_EXPORT void setPropertiesValue(const char* key, const char* value);
/* The value in the library's buffer (at most 49 bytes), or null. */
KAVRO_EXPORT const char* getPropertiesValue(const char* key);

KAVRO_EXTERN_C_END

#endif  // KAVROXR_API_SDK_PROPERTIES_H
