// The app's Java side: the tools' in-process VM (tools/foundation/
// java_host.h), with -Xcheck:jni, whose app classes come from a child class
// loader (never from the class path), as an Android app's do. Everything the
// VM prints goes into a file; JNI warnings among it are counted.
#ifndef KAVRO_SIM_HOST_JAVA_VM_H
#define KAVRO_SIM_HOST_JAVA_VM_H

#include <jni.h>

#include <string>
#include <vector>

namespace kavro::simhost {

class JavaVm {
 public:
  // How the VM meets a fatal error: where it writes its crash file, and the
  // hook it calls on the crashing thread once written, in place of aborting.
  struct FatalErrors {
    std::string crash_file;
    void (*abort_hook)();
  };
  // Starts the VM; false with a message when it cannot. fixed_heap: the
  // Java heap is its maximum size from the start and resident at once (for
  // a soak, in which the heap's own growth would hide the library's).
  static bool Start(const std::string& app_classes_dir, const std::string& output_file,
                    bool fixed_heap, const FatalErrors& fatal_errors, std::string* error);
  static JavaVM* Vm();
  static JNIEnv* MainEnv();
  // An app class by binary name ("a.b.C") from the child loader, as a global
  // reference; null (with the exception described) when it is missing.
  static jclass AppClass(const char* binary_name);
  // Describes and clears a pending exception; true when there was one.
  static bool TakeException(JNIEnv* env, const char* what);

  // The VM's output so far and the JNI warnings in it.
  static std::string Output();
  static int JniWarningCount();
  static std::string JniWarnings();
  // The VM's own lines that begin the description of a Java exception no
  // one cleared ("Exception in thread \"main\" "), one each.
  static std::vector<std::string> ExceptionLines();
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_JAVA_VM_H
