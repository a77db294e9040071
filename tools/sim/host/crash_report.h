// A crash of the session: a fatal signal in the runtime, the XR plug-in, the
// library or the VM.
//
// HotSpot takes SIGSEGV, SIGBUS, SIGILL and SIGFPE in native code itself: it
// writes its fatal error log (kJvmCrashFile in the output folder, set with
// -XX:ErrorFile) and then calls the VM's abort hook on the crashing thread,
// where it would otherwise abort. The host's hook, and its own SIGABRT
// handler for an abort that does not pass through the VM (a runtime's
// abort() or std::terminate), name the call the crashing thread was in: the
// inspecting runtime's slot, handler or entry point, the library's function
// the XR plug-in called through the map, the plug-in's entry point, the
// host's step. They say it on the terminal, in summary.txt and in
// conformance.xml, and end the process with kExitCrashed. log.txt already
// holds every line (it is written line by line).
//
// The report also names the crashing thread (its id and name, and whether
// it is the session's, one of the runtime's own, with the handler it last
// delivered, one whose faulting code is the runtime's or the plug-in's, or
// another), the library and symbol of the VM's problematic frame (the
// runtime and the plug-in by the files the session was given:
// crash_places.h), and, when the VM stopped the process without a crash
// file (a JNI misuse under -Xcheck:jni), the VM's own fatal-error text from
// its output. For an abort that does not pass through the VM it names the
// library, the offset and the function the abort came from, read from the
// library file's own symbol table. A file is named only when it exists. The
// crash ends the session before its checks are judged: report.txt holds the
// crash's text, and the report says that no other check is in it.
//
// The crash path allocates nothing and takes no lock: it formats into fixed
// buffers and writes with write(2).
#ifndef KAVRO_SIM_HOST_CRASH_REPORT_H
#define KAVRO_SIM_HOST_CRASH_REPORT_H

#include <string>

#include "tools/inspector/inspector_report.h"
#include "tools/plugin_inspector/plugin_inspector.h"

namespace kavro::simhost {

class CrashReport {
 public:
  // Before the VM starts: where the files go (an absolute folder), and the
  // SIGABRT handler.
  static void Prepare(const std::string& out_dir);
  // The VM's crash file, for -XX:ErrorFile.
  static std::string JvmCrashFile();
  // The VM's abort hook (its "abort" option).
  static void OnVmAbort();
  // The inspectors' readers of the calling thread's call, once loaded.
  static void SetCallReaders(KavroInspectorCallInProgressFn runtime,
                             KavroPluginInspectorCallInProgressFn plugin,
                             KavroInspectorLastHandlerFn last_handler);

  // A step of the host, named while it runs on the constructing thread (the
  // session's: its beginning and end are progress for the watchdog too).
  class Step {
   public:
    // what: a text that lives for the process.
    explicit Step(const char* what);
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    const char* outer_;
  };
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_CRASH_REPORT_H
