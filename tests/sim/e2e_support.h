// What the end-to-end checks share: failures counted as they are found,
// summary.txt read back, the host run as a child process, conformance.xml's
// test cases read back.
#ifndef KAVRO_SIM_TESTS_E2E_SUPPORT_H
#define KAVRO_SIM_TESTS_E2E_SUPPORT_H

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// Prints the failure and counts it.
void Fail(const std::string& what);
int Failures();

// A failure unless the command `who` exited with `expected`; `why` follows
// the expected code in the message.
void ExpectExit(int exit_code, int expected, const std::string& who = "kavro-xr-sim",
                const std::string& why = "");

class Summary {
 public:
  bool Load(const std::string& path);
  bool Has(const std::string& key) const { return values_.count(key) > 0; }
  std::string Text(const std::string& key) const;  // a failure when missing
  double Number(const std::string& key) const;
  // The keys that begin with prefix, with their values.
  std::map<std::string, std::string> WithPrefix(const std::string& prefix) const;

  void Equals(const std::string& key, double expected) const;
  void EqualsText(const std::string& key, const std::string& expected) const;
  void AtLeast(const std::string& key, double minimum) const;
  void AtMost(const std::string& key, double maximum) const;

 private:
  std::map<std::string, std::string> values_;
};

// Runs the command (spawnp: an emulator in front of the host is found on
// the PATH) in `working_dir` when given, its error output to capture_stderr
// when given, with `environment` added; the exit code, 128 + the signal, or
// -1 when it did not run. With kill_when, asked every 10 ms while the
// command runs, the command is killed (SIGKILL) once it answers true.
int Run(const std::vector<std::string>& args, const std::string& capture_stderr = "",
        const std::string& working_dir = "", const std::vector<std::string>& environment = {},
        const std::function<bool()>& kill_when = {});

// The host with --out out_dir, run; its summary loaded (false, a failure
// counted, when it wrote none).
bool RunSession(const std::vector<std::string>& host, const std::string& out_dir, int* exit_code,
                Summary* summary, const std::string& capture_stderr = "",
                const std::string& working_dir = "");

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
size_t FileSize(const std::string& path);

// The value of attribute `name` in an element's text ("" without it).
std::string Attribute(const std::string& element, const std::string& name);

// A test case of conformance.xml: what it says of one check.
struct ConformanceCase {
  bool found = false;
  std::string outcome;  // "failure", "skipped", "error", "warned" (its property) or "passed"
  std::string message;  // the failure's or the skip's message
  std::string output;   // system-out: a passed check's figures, a warning, the note
};
ConformanceCase ReadConformanceCase(const std::string& xml, const std::string& classname,
                                    const std::string& name);

}  // namespace e2e

#endif  // KAVRO_SIM_TESTS_E2E_SUPPORT_H
