/*
 * Walks a native text once, checking the shape of each byte sequence up to the terminator, and
 * makes a Java string only from a text that passes.
 */
#include "jni/modified_utf8.h"

#include "jni/java_exception.h"

namespace kavro {

// The text must not be null, since its first byte is read at once; an empty text passes.
bool IsValidJniUtf(const char* text) {
  const auto* byte = reinterpret_cast<const unsigned char*>(text);
  while (*byte != 0) {
    const unsigned char lead = *byte++;
    int continuations = 0;
    if (lead < 0x80) {
      continuations = 0;
    } else if (lead < 0xc0) {
      return false;  // a continuation byte cannot start a sequence
    } else if (lead < 0xe0) {
      continuations = 1;
    } else if (lead < 0xf0) {
      continuations = 2;
    } else if (lead < 0xf8) {
      continuations = 3;
    } else {
      return false;
    }
    // For E2 82 AC the lead asks for two continuations and both match; for E2 82 and then the
    // terminator, the second test fails before anything past the end is read.
    for (; continuations > 0; --continuations) {
      if ((*byte & 0xc0) != 0x80) return false;  // also stops at the terminator
      ++byte;
    }
  }
  return true;
}

ScopedLocalRef<jstring> NewJavaString(JNIEnv* env, const char* text) {
  if (!IsValidJniUtf(text)) return ScopedLocalRef<jstring>(env, nullptr);
  jstring string = env->NewStringUTF(text);
  if (ClearPendingException(env)) string = nullptr;
  return ScopedLocalRef<jstring>(env, string);
}

}  // namespace kavro
