#include "tools/inspector/java_state.h"

#include <string>

#include "tools/foundation/report_writing.h"
#include "tools/inspector/findings.h"

namespace kavro::inspector {
namespace {

// The class name of a throwable ("java.lang.IllegalStateException"), with no
// exception pending; "?" when it cannot be read.
std::string ClassName(JNIEnv* env, jthrowable thrown) {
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

}  // namespace

void CheckJavaStateAfter(const char* call, JNIEnv* env) {
  if (env == nullptr) return;
  CheckRecord& check = Found().java_state;
  if (!env->ExceptionCheck()) {
    check.Examined();
    return;
  }
  // Read with the exception taken, then left pending again as it was.
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionClear();
  const std::string name = ClassName(env, thrown);
  env->Throw(thrown);
  env->DeleteLocalRef(thrown);
  check.Fail("%s returned with a Java exception pending: %s", call, name.c_str());
}

CheckOutcome JudgeJavaState() {
  const CheckRecord& record = Found().java_state;
  CheckOutcome out{"java.pending_exception", CheckStatus::kNotApplicable,
                   "no call of the runtime received a JNI env", ""};
  if (record.examined() == 0) return out;
  if (record.failures() > 0) {
    out.status = CheckStatus::kFailed;
    out.text = tools::Format("%llu of %llu calls with a JNI env; first: ",
                             static_cast<unsigned long long>(record.failures()),
                             static_cast<unsigned long long>(record.examined())) +
               record.first_failure() +
               "; the exception reaches the app's Java caller (the runtime must clear what its "
               "JNI calls throw)";
  } else {
    out.status = CheckStatus::kPassed;
    out.text = tools::Format("%llu calls with a JNI env returned with no Java exception pending",
                             static_cast<unsigned long long>(record.examined()));
  }
  return out;
}

}  // namespace kavro::inspector
