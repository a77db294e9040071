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
#include "jni/control_class.h"
#include "jni/scoped_jni.h"
#include "jni/thread_env.h"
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
  std::optional<ScopedLocalRef<jstring>> answer = kavro::control::GetSDKType(env);
  if (!answer) {
    KAVRO_LOGI("[Error]getSDKType: mid_getSdkType is null");
    return kDefaultSdkType;
  }
  const ScopedLocalRef<jstring>& result = *answer;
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
  kavro::control::SetPropertiesValue(kavro::JavaEnvForThisThread(), key, value);
}

const char* getPropertiesValue(const char* key) {
  if (key == nullptr) return nullptr;
  KAVRO_LOGI("getPropertiesValue-%s", key);
  JNIEnv* env = kavro::JavaEnvForThisThread();
  const ScopedLocalRef<jstring> result = kavro::control::GetPropertiesValue(env, key);
  if (!result) return nullptr;
  ScopedUtfChars chars(env, result.get());
  if (chars.get() == nullptr) return nullptr;
  KAVRO_LOGI("valueC-%s", chars.get());
  KAVRO_LOGI("len-%d", static_cast<int32_t>(std::strlen(chars.get())));
  return CopyToBuffer(OutputBuffer::kPropertiesValue, chars.get());
}

}  // extern "C"
