// The Java state the runtime leaves behind: a call of the runtime that
// receives a JNI env (the environment call, with its JavaEnvInfo) must
// return without a Java exception pending on it, since the exception would
// otherwise travel up to the app's Java caller. The inspector notes the
// call and the exception's class, and leaves the exception pending as the
// runtime left it: the library handles what it gets, as without the
// inspector.
#ifndef KAVRO_INSPECTOR_JAVA_STATE_H
#define KAVRO_INSPECTOR_JAVA_STATE_H

#include <jni.h>

#include "tools/inspector/check_list.h"

namespace kavro::inspector {

// After the runtime's call `call` returned on the thread of env (null: no
// env, nothing judged).
void CheckJavaStateAfter(const char* call, JNIEnv* env);

// The check java.pending_exception.
CheckOutcome JudgeJavaState();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_JAVA_STATE_H
