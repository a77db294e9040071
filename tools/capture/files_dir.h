// The app's files folder, where the device writes its captures: asked of the
// application context (the one in JavaEnvInfo) through JNI.
#ifndef KAVRO_CAPTURE_FILES_DIR_H
#define KAVRO_CAPTURE_FILES_DIR_H

#include <jni.h>

#include <string>

namespace kavro::capture {

// context.getFilesDir().getAbsolutePath(), on the thread that env belongs
// to. False, with a reason and no Java exception left pending, when the
// context has no such method, a call throws or answers null. The path comes
// in JNI's modified UTF-8, which is UTF-8 for any path without NUL and
// characters beyond U+FFFF (package names are ASCII).
bool FilesDirectory(JNIEnv* env, jobject context, std::string* path, std::string* error);

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_FILES_DIR_H
