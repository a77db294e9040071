#include "tools/foundation/java_throwable.h"

namespace kavro::tools {

std::string ThrowableClassName(JNIEnv* env, jthrowable thrown) {
  std::string name = "?";
  jclass of = env->GetObjectClass(thrown);
  jclass class_class = env->FindClass("java/lang/Class");
  jmethodID get_name = class_class != nullptr
                           ? env->GetMethodID(class_class, "getName", "()Ljava/lang/String;")
                           : nullptr;
  if (of != nullptr && get_name != nullptr) {
    auto text = static_cast<jstring>(env->CallObjectMethod(of, get_name));
    if (!env->ExceptionCheck() && text != nullptr) {
      if (const char* chars = env->GetStringUTFChars(text, nullptr)) {
        name = chars;
        env->ReleaseStringUTFChars(text, chars);
      }
    }
    if (text != nullptr) env->DeleteLocalRef(text);
  }
  env->ExceptionClear();
  if (class_class != nullptr) env->DeleteLocalRef(class_class);
  if (of != nullptr) env->DeleteLocalRef(of);
  return name;
}

}  // namespace kavro::tools
