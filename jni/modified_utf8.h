// Whether a native text may be handed to NewStringUTF, and handing it.
#ifndef KAVRO_JNI_MODIFIED_UTF8_H
#define KAVRO_JNI_MODIFIED_UTF8_H

#include <jni.h>

#include "jni/scoped_jni.h"

namespace kavro {

// True when every byte sequence of the zero-terminated text is one that
// NewStringUTF accepts: a byte below 0x80, or a lead byte of a two-, three- or
// four-byte sequence followed by its continuation bytes. Android's CheckJNI
// (on in every debuggable app) aborts the process on anything else, so texts
// from native callers are checked before they become Java strings.
bool IsValidJniUtf(const char* text);

// A Java string of text as a local reference; null (nothing pending) when it
// cannot be made. A text that IsValidJniUtf refuses never reaches the VM.
ScopedLocalRef<jstring> NewJavaString(JNIEnv* env, const char* text);

}  // namespace kavro

#endif  // KAVRO_JNI_MODIFIED_UTF8_H
