/*
 * Records whether a call that was given a JNI env left a Java exception pending, and turns the
 * records into one check outcome. CheckJavaStateAfter adds its result to the shared findings after
 * a call; JudgeJavaState only reads them.
 */
#include "tools/inspector/java_state.h"

#include <string>

#include "tools/foundation/java_throwable.h"
#include "tools/foundation/report_writing.h"
#include "tools/inspector/findings.h"

namespace kavro::inspector {

void CheckJavaStateAfter(const char* call, JNIEnv* env) {
  if (env == nullptr) return;
  CheckRecord& check = Found().java_state;
  if (!env->ExceptionCheck()) {
    check.Examined();
    return;
  }
  // Read with the exception taken, then left pending again as it was.
  jthrowable thrown = env->ExceptionOccurred();
  // JNI allows very few calls while an exception is pending, so it is cleared before the class
  // name is looked up.
  env->ExceptionClear();
  const std::string name = tools::ThrowableClassName(env, thrown);
  // Throw needs the local reference, so it is deleted only afterwards.
  env->Throw(thrown);
  env->DeleteLocalRef(thrown);
  check.Fail("%s returned with a Java exception pending: %s", call, name.c_str());
}

CheckOutcome JudgeJavaState() {
  const CheckRecord& record = Found().java_state;
  CheckOutcome out{"java.pending_exception", CheckStatus::kNotApplicable,
                   "no call of the runtime received a JNI env", ""};
  if (record.examined() == 0) return out;
  // One failure is enough to fail the check, however many calls returned with nothing pending.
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
