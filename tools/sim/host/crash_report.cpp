#include "tools/sim/host/crash_report.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "tools/sim/host/exit_codes.h"
#include "tools/sim/host/output_files.h"

namespace kavro::simhost {
namespace {

// A text built in place, cut at its capacity.
template <size_t kCapacity>
class FixedText {
 public:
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

std::atomic<KavroInspectorCallInProgressFn> g_runtime_reader{nullptr};
std::atomic<KavroPluginInspectorCallInProgressFn> g_plugin_reader{nullptr};
std::atomic<bool> g_crashing{false};

// The host's step on each thread (the executable's own thread-local: a plain
// load).
thread_local const char* t_step = nullptr;

void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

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
  FindLine(head, "# Problematic frame:\n# ", frame);
}

// Where the crashing thread was, innermost call first, and the innermost
// call's name and kind.
struct Whereabouts {
  FixedText<1024> text;
  const char* call = nullptr;
  const char* kind = "none";
};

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

[[noreturn]] void Crashed(const char* signal_name) {
  if (g_crashing.exchange(true)) _exit(kExitCrashed);  // a crash within the crash path
  FixedText<32> signal;
  FixedText<256> frame;
  if (signal_name != nullptr) {
    signal.Add(signal_name);
  } else {
    ReadVmCrashFile(&signal, &frame);
    if (signal.empty()) signal.Add("a fatal error of the VM");
  }
  Whereabouts where;
  Locate(&where);

  FixedText<2048> message;
  message.Add("\nkavro-xr-sim: CRASHED (").Add(signal.c_str()).Add(") ").Add(where.text.c_str());
  message.Add("\nkavro-xr-sim: ");
  if (signal_name == nullptr) {
    message.Add("the JVM's crash file is ").Add(g_jvm_crash_path.c_str());
    if (!frame.empty()) message.Add(" (problematic frame: ").Add(frame.c_str()).Add(")");
    message.Add("; ");
  }
  message.Add("log.txt holds every line logged before the crash\n");
  WriteAll(STDERR_FILENO, message.c_str(), message.size());

  FixedText<2048> summary;
  summary.Add("crashed 1\ncrash_signal ").Add(signal.c_str());
  summary.Add("\ncrash_call ").Add(where.call != nullptr ? where.call : "none");
  summary.Add("\ncrash_call_kind ").Add(where.kind);
  summary.Add("\ncrash_in ").Add(where.text.c_str());
  if (!frame.empty()) summary.Add("\ncrash_frame ").Add(frame.c_str());
  if (signal_name == nullptr) summary.Add("\njvm_crash_file ").Add(g_jvm_crash_path.c_str());
  summary.Add("\nproblems 1\n");
  WriteFile(g_summary_path.c_str(), summary);

  FixedText<4096> xml;
  xml.Add(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"kavro-xr-sim\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\">\n"
      "  <testsuite name=\"session\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\">\n"
      "    <testcase classname=\"session\" name=\"crash\">\n      <failure message=\"");
  xml.AddXml("the session crashed (")
      .AddXml(signal.c_str())
      .AddXml(") ")
      .AddXml(where.text.c_str());
  xml.Add("\" type=\"crash\">");
  if (!frame.empty()) xml.Add("problematic frame: ").AddXml(frame.c_str()).Add("\n");
  if (signal_name == nullptr) xml.Add("the JVM's crash file: ").AddXml(g_jvm_crash_path.c_str());
  xml.Add("</failure>\n    </testcase>\n  </testsuite>\n</testsuites>\n");
  WriteFile(g_conformance_path.c_str(), xml);
  _exit(kExitCrashed);
}

void OnAbortSignal(int) { Crashed("SIGABRT"); }

}  // namespace

void CrashReport::Prepare(const std::string& out_dir) {
  g_summary_path.Add(out_dir.c_str()).Add("/").Add(kSummaryFile);
  g_conformance_path.Add(out_dir.c_str()).Add("/").Add(kConformanceFile);
  g_jvm_crash_path.Add(out_dir.c_str()).Add("/").Add(kJvmCrashFile);
  // The VM leaves SIGABRT alone.
  struct sigaction action {};
  action.sa_handler = &OnAbortSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGABRT, &action, nullptr);
}

std::string CrashReport::JvmCrashFile() { return g_jvm_crash_path.c_str(); }

void CrashReport::OnVmAbort() { Crashed(nullptr); }

void CrashReport::SetCallReaders(KavroInspectorCallInProgressFn runtime,
                                 KavroPluginInspectorCallInProgressFn plugin) {
  g_runtime_reader.store(runtime);
  g_plugin_reader.store(plugin);
}

CrashReport::Step::Step(const char* what) : outer_(t_step) {
  t_step = what;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

CrashReport::Step::~Step() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_step = outer_;
}

}  // namespace kavro::simhost
