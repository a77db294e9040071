/*
 * Hands the host's VM calls on to tools::JavaHost, so no VM state is kept here. Start packs its
 * arguments into one options object and names PrintException as the exception callback.
 * ExceptionLines is the one function that works on data itself, picking lines out of the text that
 * Output returns.
 */
#include "tools/sim/host/java_vm.h"

#include "tools/foundation/java_host.h"
#include "tools/sim/host/terminal.h"

namespace kavro::simhost {
namespace {

void PrintException(const char* what) {
  Terminal::PrintLine(std::string("kavro-xr-sim: Java exception in ") + what + ":");
}

}  // namespace

bool JavaVm::TakeException(JNIEnv* env, const char* what) {
  return tools::JavaHost::TakeException(env, what);
}

bool JavaVm::Start(const std::string& app_classes_dir, const std::string& output_file,
                   bool fixed_heap, const FatalErrors& fatal_errors, std::string* error) {
  tools::JavaHostOptions options;
  options.app_classes_dir = app_classes_dir;
  options.error_file = fatal_errors.crash_file;
  options.abort_hook = fatal_errors.abort_hook;
  options.fixed_heap = fixed_heap;
  options.output_file = output_file;
  options.on_exception = &PrintException;
  return tools::JavaHost::Start(options, error);
}

JavaVM* JavaVm::Vm() { return tools::JavaHost::Vm(); }
JNIEnv* JavaVm::MainEnv() { return tools::JavaHost::MainEnv(); }

jclass JavaVm::AppClass(const char* binary_name) {
  return tools::JavaHost::AppClass(tools::JavaHost::MainEnv(), binary_name);
}

std::string JavaVm::Output() { return tools::JavaHost::Output(); }
std::string JavaVm::JniWarnings() { return tools::JavaHost::JniWarnings(); }
int JavaVm::JniWarningCount() { return tools::JavaHost::JniWarningCount(); }

// With the output "x\n" followed by "Exception in thread \"main\" E\n", the marker is found at 2
// and the newline at 30, so the 28 characters between them become one entry.
std::vector<std::string> JavaVm::ExceptionLines() {
  constexpr char kExceptionLine[] = "Exception in thread \"";
  const std::string output = Output();
  std::vector<std::string> lines;
  for (size_t at = output.find(kExceptionLine); at != std::string::npos;
       at = output.find(kExceptionLine, at + 1)) {
    // A last line still without its newline is taken up to the end of the output.
    const size_t end = output.find('\n', at);
    lines.push_back(output.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return lines;
}

}  // namespace kavro::simhost
