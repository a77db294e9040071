/*
 * Turns a fatal stop into a terminal message, report.txt, summary.txt and conformance.xml, then
 * ends the process with kExitCrashed. Prepare comes first, since it fills the path buffers and
 * installs the SIGABRT handler; the call readers and the Step objects then keep the state that
 * tells what a thread was doing. The VM's hook and the signal handler both end in Crashed, which
 * gathers signal, frame, whereabouts and thread into fixed buffers before it writes anything. This
 * has to run on the crashing thread, because t_step, backtrace and the thread id all describe the
 * caller.
 */
#include "tools/sim/host/crash_report.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "tools/foundation/elf_symbols.h"
#include "tools/sim/host/crash_places.h"
#include "tools/sim/host/exit_codes.h"
#include "tools/sim/host/output_files.h"
#include "tools/sim/host/session_watchdog.h"

namespace kavro::simhost {
namespace {

// A text built in place, cut at its capacity.
template <size_t kCapacity>
class FixedText {
 public:
  // Null adds nothing, and text past kCapacity - 1 characters is dropped without a sign: a
  // FixedText<32> holds 31. The terminator is rewritten on each call, so c_str() is valid at any
  // point of a chain.
  FixedText& Add(const char* text) {
    while (text != nullptr && *text != '\0' && size_ + 1 < kCapacity) data_[size_++] = *text++;
    data_[size_] = '\0';
    return *this;
  }
  // The text with &, <, > and " as XML entities.
  FixedText& AddXml(const char* text) {
    for (; text != nullptr && *text != '\0'; ++text) {
      switch (*text) {
        case '&':
          Add("&amp;");
          break;
        case '<':
          Add("&lt;");
          break;
        case '>':
          Add("&gt;");
          break;
        case '"':
          Add("&quot;");
          break;
        default: {
          // Add takes a terminated string, so a single character is given a terminator of its own.
          const char one[2] = {*text, '\0'};
          Add(one);
        }
      }
    }
    return *this;
  }
  const char* c_str() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  char data_[kCapacity] = {};
  size_t size_ = 0;
};

// Paths, set before the VM starts.
FixedText<PATH_MAX> g_summary_path;
FixedText<PATH_MAX> g_conformance_path;
FixedText<PATH_MAX> g_jvm_crash_path;
FixedText<PATH_MAX> g_jvm_output_path;
FixedText<PATH_MAX> g_report_path;

// Null until SetCallReaders has run; a crash before that is reported without the inspectors' part.
// They are atomic because the thread that crashes need not be the one that stored them.
std::atomic<KavroInspectorCallInProgressFn> g_runtime_reader{nullptr};
std::atomic<KavroPluginInspectorCallInProgressFn> g_plugin_reader{nullptr};
std::atomic<KavroInspectorLastHandlerFn> g_last_handler_reader{nullptr};
std::atomic<bool> g_crashing{false};

// The host's step on each thread (the executable's own thread-local: a plain
// load).
thread_local const char* t_step = nullptr;

// write may take fewer bytes than it was given, so the loop goes on from where it stopped. An
// error ends it with the rest unwritten.
void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

// A file that cannot be opened is passed over, so that the reports after it are still written.
template <size_t kCapacity>
void WriteFile(const char* path, const FixedText<kCapacity>& text) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteAll(fd, text.c_str(), text.size());
  close(fd);
}

// The line of the VM's crash file that begins with `prefix`, without it, up
// to its end: "SIGSEGV (0xb) at pc=...". Empty when there is none.
void FindLine(const char* log, const char* prefix, FixedText<256>* out) {
  // The first match counts. A prefix that begins with a newline matches only at the start of a
  // line, and one that holds a newline can reach into the line below it.
  const char* at = std::strstr(log, prefix);
  if (at == nullptr) return;
  at += std::strlen(prefix);
  char line[256];
  size_t n = 0;
  while (at[n] != '\0' && at[n] != '\n' && n + 1 < sizeof(line)) {
    line[n] = at[n];
    ++n;
  }
  line[n] = '\0';
  out->Add(line);
}

// The signal and the problematic frame, from the head of the VM's crash file.
void ReadVmCrashFile(FixedText<32>* signal, FixedText<256>* frame) {
  // Static, to keep 16 KiB off the stack of the crashing thread, which may have little left.
  static char head[16384];
  const int fd = open(g_jvm_crash_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t size = 0;
  for (ssize_t n;
       size + 1 < sizeof(head) && (n = read(fd, head + size, sizeof(head) - 1 - size)) > 0;) {
    size += static_cast<size_t>(n);
  }
  close(fd);
  head[size] = '\0';
  FixedText<256> line;
  FindLine(head, "\n#  SIG", &line);
  if (!line.empty()) {
    // The search prefix took "SIG" with it, so it is put back here: "#  SIGSEGV (0xb) at pc=..."
    // leaves "SEGV (0xb) at pc=...", the copy below stops at the space, and the signal becomes
    // "SIGSEGV".
    signal->Add("SIG");
    char name[24];
    size_t n = 0;
    while (line.c_str()[n] != '\0' && line.c_str()[n] != ' ' && n + 1 < sizeof(name)) {
      name[n] = line.c_str()[n];
      ++n;
    }
    name[n] = '\0';
    signal->Add(name);
  }
  // The frame stands on the line after its heading, so the prefix covers the heading, the line
  // break and the next line's "# ".
  FindLine(head, "# Problematic frame:\n# ", frame);
}

// Up to the last `capacity - 1` bytes of a file; false when it cannot be
// opened.
bool ReadTail(const char* path, char* out, size_t capacity) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file of 20000 bytes read with a capacity of 16384 starts at 20000 - 16383 = 3617. Where the
  // end cannot be sought, lseek gives -1, which is not above keep, and the file is read from its
  // start.
  const off_t end = lseek(fd, 0, SEEK_END);
  const auto keep = static_cast<off_t>(capacity - 1);
  lseek(fd, end > keep ? end - keep : 0, SEEK_SET);
  size_t size = 0;
  for (ssize_t n; size + 1 < capacity && (n = read(fd, out + size, capacity - 1 - size)) > 0;)
    size += static_cast<size_t>(n);
  close(fd);
  out[size] = '\0';
  return true;
}

// The VM's own fatal error ("FATAL ERROR in native method: ..."), as it
// printed it into its output, when it stopped the process without a crash
// file (a misuse of JNI under -Xcheck:jni).
void ReadVmFatalError(FixedText<256>* error) {
  static char tail[16384];
  if (!ReadTail(g_jvm_output_path.c_str(), tail, sizeof(tail))) return;
  const char* last = nullptr;
  // Keeps the last match, the message nearest the stop; the step of one character stops strstr
  // from finding the same match again.
  for (const char* at = tail; (at = std::strstr(at, "FATAL ERROR in native method: ")) != nullptr;
       ++at) {
    last = at;
  }
  if (last == nullptr) return;
  // Null when the output breaks off without a newline; the loop below then stops at the terminator
  // instead.
  const char* end = std::strchr(last, '\n');
  char line[256];
  size_t n = 0;
  while (last + n != end && last[n] != '\0' && n + 1 < sizeof(line)) {
    line[n] = last[n];
    ++n;
  }
  line[n] = '\0';
  error->Add(line);
}

// The library and the symbol of the VM's problematic frame
// ("C  [libX.so+0x1139]  Symbol+0x19").
void SplitFrame(const char* frame, FixedText<128>* library, FixedText<256>* symbol) {
  // "C  [libX.so+0x1139]  Symbol+0x19" gives the library "libX.so" and the symbol "Symbol". A
  // frame without a bracket leaves both empty, and the report then goes without them.
  const char* open_bracket = std::strchr(frame, '[');
  if (open_bracket == nullptr) return;
  const char* close_bracket = std::strchr(open_bracket, ']');
  char part[256];
  size_t n = 0;
  for (const char* at = open_bracket + 1;
       *at != '\0' && *at != '+' && at != close_bracket && n + 1 < 128; ++at) {
    part[n++] = *at;
  }
  part[n] = '\0';
  library->Add(part);
  if (close_bracket == nullptr) return;
  const char* at = close_bracket + 1;
  while (*at == ' ') ++at;
  // The symbol runs to its offset, the last "+0x".
  const char* offset = nullptr;
  // Each further match replaces the one before, so a "+0x" earlier in the name does not cut it.
  // Without any match offset stays null and the whole rest is the symbol.
  for (const char* p = at; (p = std::strstr(p, "+0x")) != nullptr; ++p) offset = p;
  n = 0;
  for (; *at != '\0' && at != offset && n + 1 < sizeof(part); ++at) part[n++] = *at;
  part[n] = '\0';
  symbol->Add(part);
}

// A number in decimal, without the C library's formatting.
void AddNumber(FixedText<256>* text, long long value) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  // The negation is done in unsigned arithmetic, because negating the smallest long long would
  // overflow.
  unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value)
                                  : static_cast<unsigned long long>(value);
  // The body runs at least once, so zero gives "0". The digits come lowest first, 305 as 5, 0, 3,
  // and are turned round below.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 22);
  char out[25];
  int k = 0;
  if (negative) out[k++] = '-';
  while (n > 0) out[k++] = digits[--n];
  out[k] = '\0';
  text->Add(out);
}

// The crashing thread: its id and name, and whose it is.
struct CrashingThread {
  FixedText<256> text;         // "12345 (QvsBright), a thread of the runtime's own, ..."
  FixedText<64> id_and_name;   // "12345 (QvsBright)"
  const char* kind = "other";  // session, runtime, plugin, other
};

// The order of the tests decides the kind. The session's thread stays "session" even when it
// crashed inside a handler or in the runtime's code; a delivered handler comes next, and the owner
// of the faulting library counts only when neither applies. A call_kind of 2 means that a handler
// is in progress, which marks the thread as the runtime's even if no last handler is known.
void DescribeThread(CrashingThread* thread, int call_kind, const char* library_owner) {
  const auto tid = static_cast<long long>(syscall(SYS_gettid));
  FixedText<256> id;
  AddNumber(&id, tid);
  char comm[32] = {};
  FixedText<64> path;
  path.Add("/proc/self/task/").Add(id.c_str()).Add("/comm");
  // The name in comm ends with a newline, which would break the report's line; a name that cannot
  // be read is shown as "?".
  if (ReadTail(path.c_str(), comm, sizeof(comm))) {
    if (char* newline = std::strchr(comm, '\n')) *newline = '\0';
  }
  thread->id_and_name.Add(id.c_str()).Add(" (").Add(comm[0] != '\0' ? comm : "?").Add(")");
  thread->text.Add(thread->id_and_name.c_str());
  const KavroInspectorLastHandlerFn last_reader = g_last_handler_reader.load();
  const char* last = last_reader != nullptr ? last_reader() : nullptr;
  if (tid == SessionWatchdog::SessionThreadId()) {
    thread->kind = "session";
    thread->text.Add(", the session's thread (the app's main thread)");
  } else if (last != nullptr || call_kind == 2) {
    thread->kind = "runtime";
    thread->text.Add(", a thread of the runtime's own");
    if (last != nullptr) thread->text.Add(", which last delivered ").Add(last);
  } else if (library_owner != nullptr) {
    // A thread that delivered no handler, crashing in the runtime's or the
    // plug-in's own code: theirs.
    thread->kind = library_owner;
    thread->text.Add(std::strcmp(library_owner, "runtime") == 0
                         ? ", a thread of the runtime's own (the faulting code is the "
                           "runtime's; it delivered no handler)"
                         : ", a thread of the XR plug-in's own (the faulting code is the "
                           "plug-in's)");
  } else {
    thread->text.Add(
        ", a thread the host and the inspectors do not follow (the VM's, or one a "
        "library started)");
  }
}

// For an abort that does not pass through the VM: the library and the
// offset in it of the innermost caller outside the C and C++ runtimes and the
// host, from the crashing thread's stack (backtrace is warmed up before the
// session, so that it allocates nothing here), and the function that holds
// it, from the library file's symbol table (a runtime's own functions are
// seldom exported, so the loader's dladdr would name a neighbour).
void LocateAbort(FixedText<128>* library, FixedText<256>* where_in, FixedText<256>* symbol) {
  void* frames[48];
  const int n = backtrace(frames, 48);
  // The host's own load address, taken from a function in it, lets the loop skip the reporting
  // functions and the signal handler, which are the innermost frames.
  Dl_info host{};
  dladdr(reinterpret_cast<void*>(&LocateAbort), &host);
  for (int i = 0; i < n; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr) continue;
    if (info.dli_fbase == host.dli_fbase) continue;
    const char* base = std::strrchr(info.dli_fname, '/');
    base = base != nullptr ? base + 1 : info.dli_fname;
    // Compared as prefixes, so that "libc.so" also matches libc.so.6 and "ld-linux" matches
    // ld-linux-x86-64.so.2.
    const char* const kRuntimes[] = {"libc.so",  "libstdc++.so", "libgcc_s.so",
                                     "ld-linux", "libasan.so",   "libubsan.so"};
    bool runtime = false;
    for (const char* name : kRuntimes)
      runtime = runtime || std::strncmp(base, name, std::strlen(name)) == 0;
    if (runtime) continue;
    library->Add(base);
    // The return address lies just after the call.
    const auto offset =
        reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
    char hex[24];
    int k = 0;
    char digits[20];
    // The offset is one less than the return address so that a call ending its function is not
    // looked up in the next one: a return address 0x1139 past the base is shown as 0x1138.
    uintptr_t v = offset;
    do {
      digits[k++] = "0123456789abcdef"[v % 16];
      v /= 16;
    } while (v != 0 && k < 18);
    hex[0] = '0';
    hex[1] = 'x';
    int h = 2;
    while (k > 0) hex[h++] = digits[--k];
    hex[h] = '\0';
    where_in->Add(base).Add("+").Add(hex);
    char mangled[256];
    // Without a matching function the symbol stays empty, and the report gives the library and
    // offset alone.
    if (tools::FunctionSymbolAt(info.dli_fname, offset, mangled, sizeof(mangled))) {
      char readable[256];
      tools::ReadableFunctionName(mangled, readable, sizeof(readable));
      symbol->Add(readable);
    }
    // Frames come innermost first, so the first one that passes the filters is the answer and the
    // outer ones are not looked at.
    return;
  }
}

// Where the crashing thread was, innermost call first, and the innermost
// call's name and kind.
struct Whereabouts {
  FixedText<1024> text;
  const char* call = nullptr;
  const char* kind = "none";
};

// Asks from the inside out: the runtime's call, the plug-in's, then the host's step. The text
// joins all that apply, while call and kind keep the first. With a slot in progress during a host
// step, the text names both and the kind is "slot".
void Locate(Whereabouts* where) {
  auto in = [&](const char* first, const char* name, const char* last, const char* kind) {
    where->text.Add(where->text.empty() ? "" : ", ").Add(first).Add(name).Add(last);
    if (where->call == nullptr) {
      where->call = name;
      where->kind = kind;
    }
  };
  if (const KavroInspectorCallInProgressFn runtime = g_runtime_reader.load()) {
    int kind = 0;
    if (const char* name = runtime(&kind)) {
      if (kind == 1) in("in the runtime's slot ", name, "", "slot");
      if (kind == 2) in("in the library's handler ", name, ", which the runtime called", "handler");
      if (kind == 3) in("in the runtime's entry point ", name, "", "entry_point");
    }
  }
  if (const KavroPluginInspectorCallInProgressFn plugin = g_plugin_reader.load()) {
    // The map entry is reported before the entry point because the plug-in makes that call from
    // inside its own function, which makes it the inner of the two.
    const char* map_entry = nullptr;
    const char* entry_point = plugin(&map_entry);
    if (map_entry != nullptr) {
      in("in the library's ", map_entry, ", which the XR plug-in called through the map",
         "map_entry");
    }
    if (entry_point != nullptr) in("in the XR plug-in's ", entry_point, "", "plugin_entry_point");
  }
  if (t_step != nullptr) in("during ", t_step, "", "host_step");
  if (where->text.empty()) where->text.Add("outside any call the host or the inspectors follow");
}

// A null signal_name means the VM's hook called, so the signal has to be read from the VM's files;
// otherwise the name is given and the stack is searched.
[[noreturn]] void Crashed(const char* signal_name) {
  if (g_crashing.exchange(true)) _exit(kExitCrashed);  // a crash within the crash path
  FixedText<32> signal;
  FixedText<256> frame;
  FixedText<256> vm_error;
  bool crash_file = false;
  if (signal_name != nullptr) {
    signal.Add(signal_name);
  } else {
    // The crash file tells the VM's two ways of stopping apart: with it there is a signal and a
    // frame to read, without it only the error text in the VM's output.
    crash_file = access(g_jvm_crash_path.c_str(), F_OK) == 0;
    if (crash_file) ReadVmCrashFile(&signal, &frame);
    if (!crash_file) ReadVmFatalError(&vm_error);
    if (signal.empty()) signal.Add("a fatal error of the VM");
  }
  FixedText<128> library;
  FixedText<256> symbol;
  FixedText<256> abort_at;  // an abort's "libX.so+0xOFFSET"
  if (!frame.empty()) SplitFrame(frame.c_str(), &library, &symbol);
  // The frame is filled only on the VM's way and this call is made only on the other, so library
  // and symbol have a single source.
  if (signal_name != nullptr) LocateAbort(&library, &abort_at, &symbol);
  Whereabouts where;
  Locate(&where);
  // placed.shown may point into library, so that buffer must stay unchanged until the reports are
  // written.
  const PlacedLibrary placed = PlaceLibrary(library.c_str());
  CrashingThread thread;
  DescribeThread(&thread, std::strcmp(where.kind, "handler") == 0 ? 2 : 0, placed.owner);

  FixedText<2048> message;
  message.Add("\nkavro-xr-sim: CRASHED (").Add(signal.c_str()).Add(") ").Add(where.text.c_str());
  message.Add("\nkavro-xr-sim: on thread ").Add(thread.text.c_str());
  if (!abort_at.empty()) {
    message.Add("\nkavro-xr-sim: aborted from ").Add(abort_at.c_str());
    if (!symbol.empty()) message.Add(", in ").Add(symbol.c_str());
  } else if (!symbol.empty()) {
    message.Add("\nkavro-xr-sim: at ").Add(symbol.c_str()).Add(" in ").Add(placed.shown);
  }
  if (!vm_error.empty())
    message.Add("\nkavro-xr-sim: the VM stopped the process: ").Add(vm_error.c_str());
  message.Add("\nkavro-xr-sim: ");
  if (crash_file) {
    message.Add("the JVM's crash file is ").Add(g_jvm_crash_path.c_str());
    if (!frame.empty()) message.Add(" (problematic frame: ").Add(frame.c_str()).Add(")");
    message.Add("; ");
  } else if (!vm_error.empty()) {
    message.Add("the VM's output is ").Add(g_jvm_output_path.c_str()).Add("; ");
  }
  message.Add("log.txt holds every line logged before the crash\n");
  message.Add("kavro-xr-sim: ").Add(kNotJudgedAfterCrash).Add("\n");
  // The terminal gets the message before any file is opened, so a full or missing output folder
  // does not cost it.
  WriteAll(STDERR_FILENO, message.c_str(), message.size());
  // report.txt, where the whole report would be, holds the crash.
  WriteFile(g_report_path.c_str(), message);

  FixedText<4096> summary;
  // Each later key starts with the newline that ends the line before it, so an optional key can be
  // left out without leaving a blank line. The last Add closes the final line.
  summary.Add("crashed 1\ncrash_signal ").Add(signal.c_str());
  summary.Add("\ncrash_call ").Add(where.call != nullptr ? where.call : "none");
  summary.Add("\ncrash_call_kind ").Add(where.kind);
  summary.Add("\ncrash_in ").Add(where.text.c_str());
  summary.Add("\ncrash_thread ").Add(thread.id_and_name.c_str());
  summary.Add("\ncrash_thread_kind ").Add(thread.kind);
  if (!frame.empty()) summary.Add("\ncrash_frame ").Add(frame.c_str());
  if (!library.empty()) summary.Add("\ncrash_library ").Add(placed.shown);
  if (!symbol.empty()) summary.Add("\ncrash_symbol ").Add(symbol.c_str());
  if (!abort_at.empty()) summary.Add("\ncrash_address ").Add(abort_at.c_str());
  if (!vm_error.empty()) summary.Add("\ncrash_vm_error ").Add(vm_error.c_str());
  if (crash_file) summary.Add("\njvm_crash_file ").Add(g_jvm_crash_path.c_str());
  summary.Add("\nproblems 1\n");
  WriteFile(g_summary_path.c_str(), summary);

  FixedText<4096> xml;
  xml.Add(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"kavro-xr-sim\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\">\n"
      "  <testsuite name=\"session\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\">\n"
      "    <testcase classname=\"session\" name=\"crash\">\n      <failure message=\"");
  // Texts found at run time go through AddXml, since a C++ symbol or a path may hold < or &; the
  // fixed markup goes through Add, which leaves it as it is.
  xml.AddXml("the session crashed (")
      .AddXml(signal.c_str())
      .AddXml(") ")
      .AddXml(where.text.c_str())
      .AddXml(", on thread ")
      .AddXml(thread.text.c_str());
  if (!vm_error.empty()) xml.AddXml(": ").AddXml(vm_error.c_str());
  xml.Add("\" type=\"crash\">");
  if (!frame.empty()) xml.Add("problematic frame: ").AddXml(frame.c_str()).Add("\n");
  if (!abort_at.empty()) {
    xml.Add("aborted from ").AddXml(abort_at.c_str());
    if (!symbol.empty()) xml.Add(", in ").AddXml(symbol.c_str());
    xml.Add("\n");
  }
  if (crash_file) xml.Add("the JVM's crash file: ").AddXml(g_jvm_crash_path.c_str()).Add("\n");
  xml.AddXml(kNotJudgedAfterCrash);
  xml.Add("</failure>\n    </testcase>\n  </testsuite>\n</testsuites>\n");
  WriteFile(g_conformance_path.c_str(), xml);
  // _exit runs no exit handlers or static destructors, which could fault again in a crashed
  // process. It also keeps the handler from returning into abort(), which would end the process by
  // the signal and lose the exit code.
  _exit(kExitCrashed);
}

void OnAbortSignal(int) { Crashed("SIGABRT"); }

}  // namespace

// Add appends, so this may run only once in a process: a second call would lengthen the paths
// already set.
void CrashReport::Prepare(const std::string& out_dir) {
  g_summary_path.Add(out_dir.c_str()).Add("/").Add(kSummaryFile);
  g_conformance_path.Add(out_dir.c_str()).Add("/").Add(kConformanceFile);
  g_jvm_crash_path.Add(out_dir.c_str()).Add("/").Add(kJvmCrashFile);
  g_jvm_output_path.Add(out_dir.c_str()).Add("/").Add(kJvmOutputFile);
  g_report_path.Add(out_dir.c_str()).Add("/").Add(kReportFile);
  // Loaded and ready before anything can abort.
  void* warm[2];
  backtrace(warm, 2);
  // The VM leaves SIGABRT alone.
  struct sigaction action {};
  action.sa_handler = &OnAbortSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGABRT, &action, nullptr);
}

std::string CrashReport::JvmCrashFile() { return g_jvm_crash_path.c_str(); }

void CrashReport::OnVmAbort() { Crashed(nullptr); }

void CrashReport::SetCallReaders(KavroInspectorCallInProgressFn runtime,
                                 KavroPluginInspectorCallInProgressFn plugin,
                                 KavroInspectorLastHandlerFn last_handler) {
  g_runtime_reader.store(runtime);
  g_plugin_reader.store(plugin);
  g_last_handler_reader.store(last_handler);
}

// Steps nest: the text of the enclosing step is saved before it is replaced, and is null for the
// outermost.
CrashReport::Step::Step(const char* what) : outer_(t_step) {
  t_step = what;
  // Keeps the compiler from moving the step's work ahead of the store, so a signal handler on this
  // thread finds the right name. No other thread reads t_step, which is why the watchdog is told
  // separately.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  SessionWatchdog::SetStep(what);
  SessionWatchdog::Progress();
}

CrashReport::Step::~Step() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // When an inner step ends, the outer one is named again. This holds only if steps end in the
  // reverse of their starting order, on the thread that began them, as objects in nested scopes
  // do.
  t_step = outer_;
  SessionWatchdog::SetStep(outer_);
  SessionWatchdog::Progress();
}

}  // namespace kavro::simhost
