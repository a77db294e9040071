// A real JVM (OpenJDK 17, -Xcheck:jni) inside the test process, arranged as
// Android arranges an app: the app's classes come from a child class loader,
// the library is loaded by System.load from an app class (so JNI_OnLoad runs
// and native methods resolve), and the managed scripts' calls run inside a
// native method of an app class.
//
// One JVM per process: it is created before the first test and never
// destroyed. Every line the JVM prints is captured; a JNI warning
// ("WARNING in native method", "JNI local refs") fails the run.
#ifndef KAVRO_TESTS_RIG_JVM_RIG_H
#define KAVRO_TESTS_RIG_JVM_RIG_H

#include <jni.h>

#include <functional>
#include <string>
#include <vector>

namespace rig {

JavaVM* Vm();
// The env of the thread that created the JVM (the test's main thread).
JNIEnv* MainEnv();
// The env of the calling thread, attaching it if needed.
JNIEnv* Env();

// An app class by binary name ("a.b.C"), from the child loader; a global
// reference kept for the process.
jclass AppClass(const char* binary_name);
// A new object of an app class with a no-argument constructor (local ref).
jobject NewAppObject(JNIEnv* env, const char* binary_name);

// Runs body on the calling thread inside a native method of an app class.
void OnScriptsThread(const std::function<void(JNIEnv*)>& body);

// Loads libGfxPluginKavroXRLoader.so through System.load from an app class.
void LoadLibraryFromJava();

// Static fields of app classes; the env is the calling thread's.
void SetStaticString(const char* binary_class, const char* field, const char* value);
void SetStaticBool(const char* binary_class, const char* field, bool value);
std::string GetStaticString(const char* binary_class, const char* field);

// The Java threads alive, natively attached threads included.
int LiveJavaThreads();

// Everything the JVM printed so far.
std::string JvmOutput();
// JNI warnings in the JVM's output so far (empty when none).
std::string JniWarnings();

// The control class "com.google.cardboard.sdk.qvsagl.QvsAglCtrl".
namespace control {
inline constexpr const char kClass[] = "com.google.cardboard.sdk.qvsagl.QvsAglCtrl";
void SetString(const char* field, const char* value);  // null value sets null
void SetBool(const char* field, bool value);
// How often the library called a method of the control class.
int Calls(const char* method);
// The keys the property methods received since the last call, in order, as
// Java holds them (UTF-16).
std::vector<std::u16string> TakeKeysReceived();
}  // namespace control

}  // namespace rig

#endif  // KAVRO_TESTS_RIG_JVM_RIG_H
