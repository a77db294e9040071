// An OpenJDK VM inside this process, with -Xcheck:jni, arranged as Android
// arranges an app: the app's classes come from a child class loader, never
// from the class path. One VM a process, created once and never destroyed
// (the VM cannot be created again). The simulator's host and the test rig
// both run their Java side on it.
//
// Everything the VM prints goes through a vfprintf hook: kept, written to a
// file as it comes when one is named, and echoed to the stream the VM meant
// when asked; the JNI warnings among it ("WARNING in native method", "JNI
// local refs") are picked out.
#ifndef KAVRO_TOOLS_FOUNDATION_JAVA_HOST_H
#define KAVRO_TOOLS_FOUNDATION_JAVA_HOST_H

#include <jni.h>

#include <string>

namespace kavro::tools {

struct JavaHostOptions {
  // The folder the app's class loader reads.
  std::string app_classes_dir;
  // Where the VM writes its crash file on a fatal error (-XX:ErrorFile).
  std::string error_file;
  // The hook the VM calls on the crashing thread once the crash file is
  // written, in place of aborting; null: the VM aborts.
  void (*abort_hook)() = nullptr;
  // The Java heap at its maximum size from the start and resident at once
  // (for a soak, in which the heap's own growth would hide the library's).
  bool fixed_heap = false;
  // The file the VM's output is written into as it comes; none when empty.
  std::string output_file;
  // The VM's output also goes to the stream it was meant for (stderr when
  // the VM names none).
  bool echo_output = false;
  // Called with what failed before a pending Java exception is described
  // and cleared (TakeException); null: nothing before the description.
  void (*on_exception)(const char* what) = nullptr;
};

class JavaHost {
 public:
  // Starts the VM and its app class loader; false with a message when
  // either cannot be had. Once a process.
  static bool Start(const JavaHostOptions& options, std::string* error);
  static JavaVM* Vm();
  // The env of the thread that started the VM.
  static JNIEnv* MainEnv();
  // An app class by binary name ("a.b.C") from the child loader, as a global
  // reference; null (with the exception described and cleared) when it is
  // missing. env: the calling thread's.
  static jclass AppClass(JNIEnv* env, const char* binary_name);
  // Describes and clears a pending exception; true when there was one.
  static bool TakeException(JNIEnv* env, const char* what);

  // The VM's output so far, and the JNI warnings in it, a line each.
  static std::string Output();
  static std::string JniWarnings();
  static int JniWarningCount();
};

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_JAVA_HOST_H
