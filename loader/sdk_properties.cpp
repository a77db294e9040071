// The SDK type and the text properties of the Java control class.
//
// Every call uses the calling thread's own env (attached if needed) and
// resolves the class and method afresh; no Java exception is left pending.
// Before initialisation there is no env, and each function answers as when
// the method is missing: "qvs", null, no effect.
#include "kavroxr/api/sdk_properties.h"

#include <jni.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "base/log.h"
#include "jni/java_exception.h"
#include "jni/modified_utf8.h"
#include "jni/scoped_jni.h"
#include "jni/thread_env.h"
#include "loader/java_env.h"
#include "loader/output_buffers.h"

namespace {

using kavro::ScopedLocalRef;
using kavro::ScopedUtfChars;
using kavro::buffers::OutputBuffer;

// Returned itself (never a copy) whenever no type can be obtained.
constexpr const char kDefaultSdkType[] = "qvs";

// What the platform's printf prints for a null text; passing null itself to
// %s is undefined.
const char* Printable(const char* text) { return text != nullptr ? text : "(null)"; }

// A Java string of text as a local reference; null (nothing pending) when it
// cannot be made. A text that is not valid for NewStringUTF is refused before
// it reaches the VM, which on Android may abort on it.
ScopedLocalRef<jstring> NewJavaString(JNIEnv* env, const char* text) {
  if (!kavro::IsValidJniUtf(text)) return ScopedLocalRef<jstring>(env, nullptr);
  jstring string = env->NewStringUTF(text);
  if (kavro::ClearPendingException(env)) string = nullptr;
  return ScopedLocalRef<jstring>(env, string);
}

// Copies text into the getter's buffer, cut to the capacity; null while the
// buffers are not installed (no surface).
const char* CopyToBuffer(OutputBuffer which, const char* text) {
  return kavro::buffers::FillOutputBuffer(which, [text](char* buffer, int32_t capacity) {
    std::snprintf(buffer, static_cast<size_t>(capacity), "%s", text);
  });
}

}  // namespace

extern "C" {

const char* getSDKType(void) {
  KAVRO_LOGI("getSDKType");
  JNIEnv* env = kavro::JavaEnvForThisThread();
  std::optional<kavro::StaticMethod> method =
      kavro::FindControlMethod(env, "GetSDKType", "()Ljava/lang/String;");
  if (!method) {
    KAVRO_LOGI("[Error]getSDKType: mid_getSdkType is null");
    return kDefaultSdkType;
  }
  auto answer =
      static_cast<jstring>(env->CallStaticObjectMethod(method->clazz.get(), method->method));
  if (kavro::ClearPendingException(env)) answer = nullptr;
  ScopedLocalRef<jstring> result(env, answer);
  if (!result) {
    KAVRO_LOGI("[Error]getSDKType: resultJ is null");
    return kDefaultSdkType;
  }
  ScopedUtfChars chars(env, result.get());
  KAVRO_LOGI("getSDKType resultC: %s", Printable(chars.get()));
  if (chars.get() == nullptr || chars.get()[0] == '\0') {
    KAVRO_LOGI("[Error]getSDKType: resultC is null");
    return kDefaultSdkType;
  }
  KAVRO_LOGI("getSDKType len = %d", static_cast<int32_t>(std::strlen(chars.get())));
  const char* copied = CopyToBuffer(OutputBuffer::kSdkType, chars.get());
  return copied != nullptr ? copied : kDefaultSdkType;
}

void setPropertiesValue(const char* key, const char* value) {
  KAVRO_LOGI("setPropertiesValue-%s-%s", Printable(key), Printable(value));
  if (key == nullptr || value == nullptr) return;
  JNIEnv* env = kavro::JavaEnvForThisThread();
  std::optional<kavro::StaticMethod> method = kavro::FindControlMethod(
      env, "setPropertiesValue", "(Ljava/lang/String;Ljava/lang/String;)V");
  if (!method) return;
  ScopedLocalRef<jstring> java_key = NewJavaString(env, key);
  if (!java_key) return;
  ScopedLocalRef<jstring> java_value = NewJavaString(env, value);
  if (!java_value) return;
  env->CallStaticVoidMethod(method->clazz.get(), method->method, java_key.get(), java_value.get());
  kavro::ClearPendingException(env);
}

const char* getPropertiesValue(const char* key) {
  if (key == nullptr) return nullptr;
  KAVRO_LOGI("getPropertiesValue-%s", key);
  JNIEnv* env = kavro::JavaEnvForThisThread();
  std::optional<kavro::StaticMethod> method =
      kavro::FindControlMethod(env, "getPropertiesValue", "(Ljava/lang/String;)Ljava/lang/String;");
  if (!method) return nullptr;
  jstring answer = nullptr;
  {
    ScopedLocalRef<jstring> java_key = NewJavaString(env, key);
    if (!java_key) return nullptr;
    answer = static_cast<jstring>(
        env->CallStaticObjectMethod(method->clazz.get(), method->method, java_key.get()));
    if (kavro::ClearPendingException(env)) answer = nullptr;
  }  // the key's reference goes right after the call
  ScopedLocalRef<jstring> result(env, answer);
  if (!result) return nullptr;
  ScopedUtfChars chars(env, result.get());
  if (chars.get() == nullptr) return nullptr;
  KAVRO_LOGI("valueC-%s", chars.get());
  KAVRO_LOGI("len-%d", static_cast<int32_t>(std::strlen(chars.get())));
  return CopyToBuffer(OutputBuffer::kPropertiesValue, chars.get());
}

}  // extern "C"
