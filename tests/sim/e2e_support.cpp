/*
 * Runs commands as child processes and checks the text they leave behind, for tests that go on
 * after a failed check. RunSession starts the host through Run, then loads the key and value lines
 * of its summary into a Summary, whose checks report mismatches through Fail. Fail adds to one
 * process-wide count, which Failures returns. The test case reader works on XML text already in
 * memory and finds its parts by plain string search, not with a parser.
 */
#include "tests/sim/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

int g_failures = 0;

// Used for messages only: a stream's default six significant digits turn 1234567 into 1.23457e+06,
// while the checks compare the full doubles.
std::string Shown(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// &quot; &lt; &gt; &amp; back to their characters.
std::string Unescaped(const std::string& xml) {
  std::string out;
  for (size_t i = 0; i < xml.size(); ++i) {
    const struct {
      const char* entity;
      char c;
    } entities[] = {{"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
    bool replaced = false;
    for (const auto& e : entities) {
      // Near the end of the text compare sees only the characters left, so a cut entity such as
      // "&am" matches nothing and is copied as it stands.
      if (xml.compare(i, std::char_traits<char>::length(e.entity), e.entity) == 0) {
        out += e.c;
        // The loop's own ++i steps over the entity's last character. What was decoded is not read
        // again, so "&amp;lt;" gives "&lt;" and not "<".
        i += std::char_traits<char>::length(e.entity) - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += xml[i];
  }
  return out;
}

}  // namespace

std::string Attribute(const std::string& element, const std::string& name) {
  const std::string start = name + "=\"";
  const size_t at = element.find(start);
  if (at == std::string::npos) return "";
  const size_t end = element.find('"', at + start.size());
  return Unescaped(element.substr(at + start.size(), end - at - start.size()));
}

void Fail(const std::string& what) {
  std::printf("FAILED: %s\n", what.c_str());
  ++g_failures;
}

int Failures() { return g_failures; }

void ExpectExit(int exit_code, int expected, const std::string& who, const std::string& why) {
  if (exit_code != expected) {
    Fail(who + " exited with " + std::to_string(exit_code) + ", expected " +
         std::to_string(expected) + why);
  }
}

bool Summary::Load(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The first space ends the key, so a value may hold spaces itself. A line without a space is
    // skipped, and a repeated key keeps its last value.
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    values_[line.substr(0, space)] = line.substr(space + 1);
  }
  return !values_.empty();
}

std::string Summary::Text(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) {
    Fail("summary has no " + key);
    return "";
  }
  return it->second;
}

// A missing key counts a failure in Text and then reads as 0, so Equals(key, 0) cannot pass
// unnoticed without it.
double Summary::Number(const std::string& key) const { return std::atof(Text(key).c_str()); }

std::map<std::string, std::string> Summary::WithPrefix(const std::string& prefix) const {
  std::map<std::string, std::string> found;
  for (const auto& [key, value] : values_) {
    // rfind from position 0 can match only at the start of the key; an empty prefix matches every
    // key.
    if (key.rfind(prefix, 0) == 0) found[key] = value;
  }
  return found;
}

void Summary::Equals(const std::string& key, double expected) const {
  const double value = Number(key);
  // The comparison is exact, without a tolerance.
  if (value != expected) Fail(key + " is " + Text(key) + ", expected " + Shown(expected));
}

void Summary::EqualsText(const std::string& key, const std::string& expected) const {
  if (Text(key) != expected) Fail(key + " is '" + Text(key) + "', expected '" + expected + "'");
}

void Summary::AtLeast(const std::string& key, double minimum) const {
  if (Number(key) < minimum)
    Fail(key + " is " + Text(key) + ", expected at least " + Shown(minimum));
}

void Summary::AtMost(const std::string& key, double maximum) const {
  if (Number(key) > maximum)
    Fail(key + " is " + Text(key) + ", expected at most " + Shown(maximum));
}

int Run(const std::vector<std::string>& args, const std::string& capture_stderr,
        const std::string& working_dir, const std::vector<std::string>& environment,
        const std::function<bool()>& kill_when) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_texts;
  // All texts are gathered before a pointer to one is taken: growing the vector later could move
  // the strings and leave envp dangling.
  for (char** e = environ; *e != nullptr; ++e) env_texts.push_back(*e);
  env_texts.insert(env_texts.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!capture_stderr.empty()) {
    // The file is opened before the shell below changes folder, so a relative capture_stderr is
    // resolved from this process's folder, not from working_dir.
    posix_spawn_file_actions_addopen(&actions, 2, capture_stderr.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // A child that cannot change into the folder exits at once, with 127.
  std::vector<std::string> wrapped;
  std::vector<char*> wrapped_argv;
  if (!working_dir.empty()) {
    // The shell takes working_dir as $0 and the command with its arguments as "$@", so no path
    // needs quoting. exec puts the command in the shell's place under the same pid, so SIGKILL and
    // the exit status concern the command itself. As the program spawned is then /bin/sh, a
    // command that is not found gives the shell's 127 instead of -1.
    wrapped = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", working_dir};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    for (std::string& arg : wrapped) wrapped_argv.push_back(arg.data());
    wrapped_argv.push_back(nullptr);
  }
  char** run_argv = working_dir.empty() ? argv.data() : wrapped_argv.data();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, run_argv[0], &actions, nullptr, run_argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  for (;;) {
    // Without kill_when this blocks until the child ends, so 0 comes back only with WNOHANG, and
    // an empty kill_when is never called.
    const pid_t done = waitpid(pid, &status, kill_when ? WNOHANG : 0);
    if (done == pid) break;
    if (done != 0) return -1;
    if (kill_when()) {
      kill(pid, SIGKILL);
      // The killed child still has to be reaped. Its status normally gives 128 + 9 = 137, but a
      // child that ended just before the kill keeps its own exit code.
      if (waitpid(pid, &status, 0) != pid) return -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool RunSession(const std::vector<std::string>& host, const std::string& out_dir, int* exit_code,
                Summary* summary, const std::string& capture_stderr,
                const std::string& working_dir) {
  std::vector<std::string> args = host;
  args.push_back("--out");
  args.push_back(out_dir);
  *exit_code = Run(args, capture_stderr, working_dir);
  // Success depends on the summary alone; a nonzero exit code is left to the caller in *exit_code.
  // The path is opened from this process's folder, not from working_dir.
  if (summary->Load(out_dir + "/summary.txt")) return true;
  Fail("kavro-xr-sim (exit " + std::to_string(*exit_code) + ") wrote no " + out_dir +
       "/summary.txt");
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

size_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // Opened at the end, the stream's position is the size. A file that cannot be opened gives 0, as
  // an empty one does.
  return in ? static_cast<size_t>(in.tellg()) : 0;
}

ConformanceCase ReadConformanceCase(const std::string& xml, const std::string& classname,
                                    const std::string& name) {
  ConformanceCase c;
  // The opening tag must match to the letter, with these two attributes in this order and no
  // others; otherwise found stays false.
  const std::string head = "<testcase classname=\"" + classname + "\" name=\"" + name + "\">";
  const size_t start = xml.find(head);
  if (start == std::string::npos) return c;
  const size_t end = xml.find("</testcase>", start);
  const std::string body = xml.substr(start + head.size(), end - start - head.size());
  c.found = true;
  c.outcome = "passed";
  // When several of these elements are present, the last in this list sets the outcome and
  // message.
  for (const char* outcome : {"failure", "skipped", "error"}) {
    const size_t at = body.find(std::string("<") + outcome);
    if (at == std::string::npos) continue;
    c.outcome = outcome;
    c.message = Attribute(body.substr(at, body.find('>', at) - at), "message");
  }
  if (body.find("<property name=\"verdict\" value=\"warned\"/>") != std::string::npos) {
    // A warning is added to another outcome instead of replacing it: "failure" becomes
    // "failure+warned".
    c.outcome = c.outcome == "passed" ? "warned" : c.outcome + "+warned";
  }
  const size_t out = body.find("<system-out>");
  if (out != std::string::npos) {
    const size_t out_end = body.find("</system-out>", out);
    // 12 is the length of "<system-out>".
    c.output = Unescaped(body.substr(out + 12, out_end - out - 12));
  }
  return c;
}

}  // namespace e2e
