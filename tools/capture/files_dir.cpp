#include "tools/capture/files_dir.h"

namespace kavro::capture {
namespace {

// Clears a pending exception; true when there was one.
bool Threw(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// Calls a no-argument method returning an object; null (with the reason in
// *error) when the method is missing, throws or answers null.
jobject CallObject(JNIEnv* env, jobject object, const char* name, const char* signature,
                   std::string* error) {
  jclass type = env->GetObjectClass(object);
  jmethodID method = env->GetMethodID(type, name, signature);
  if (Threw(env) || method == nullptr) {
    *error = std::string("the object has no method ") + name + signature;
    return nullptr;
  }
  jobject result = env->CallObjectMethod(object, method);
  if (Threw(env)) {
    *error = std::string(name) + " threw";
    return nullptr;
  }
  if (result == nullptr) *error = std::string(name) + " answered null";
  return result;
}

}  // namespace

bool FilesDirectory(JNIEnv* env, jobject context, std::string* path, std::string* error) {
  if (env == nullptr || context == nullptr) {
    *error = "no Java environment or context";
    return false;
  }
  // Every local reference made here goes with the frame.
  if (env->PushLocalFrame(8) != JNI_OK) {
    Threw(env);
    *error = "no room for local references";
    return false;
  }
  bool ok = false;
  jobject dir = CallObject(env, context, "getFilesDir", "()Ljava/io/File;", error);
  jobject text = dir != nullptr
                     ? CallObject(env, dir, "getAbsolutePath", "()Ljava/lang/String;", error)
                     : nullptr;
  if (text != nullptr) {
    const char* chars = env->GetStringUTFChars(static_cast<jstring>(text), nullptr);
    if (chars != nullptr) {
      *path = chars;
      env->ReleaseStringUTFChars(static_cast<jstring>(text), chars);
      ok = true;
    } else {
      Threw(env);
      *error = "the path could not be read";
    }
  }
  env->PopLocalFrame(nullptr);
  return ok;
}

}  // namespace kavro::capture
