// What the inspectors read of a Java exception a call left pending: its
// class, by name. Through the env's function table alone, so that the
// inspecting libraries need no link to a VM.
#ifndef KAVRO_TOOLS_FOUNDATION_JAVA_THROWABLE_H
#define KAVRO_TOOLS_FOUNDATION_JAVA_THROWABLE_H

#include <jni.h>

#include <string>

namespace kavro::tools {

// The binary name of thrown's class ("java.lang.IllegalStateException"),
// read with no exception pending on env; "?" when it cannot be read. Leaves
// no exception pending.
std::string ThrowableClassName(JNIEnv* env, jthrowable thrown);

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_JAVA_THROWABLE_H
