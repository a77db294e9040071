/*
 * Gives the session a boot clock that runs ahead of the monotonic clock, so that stamps taken on
 * the wrong one stand out. OffsetBootClock makes a time namespace, sets its offset and forks: the
 * child returns and carries on as the session, while the original process stays behind, passes
 * signals on and ends as the child ends. It must run before other threads start, since fork
 * carries over only the calling thread. When a step before the fork's success fails, the session
 * goes on in the original process and g_refusal keeps the reason for ClocksText.
 */
#include "tools/sim/host/boot_clock_offset.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/sim/host/report_lines.h"

#ifndef CLONE_NEWTIME
// For C library headers that lack the flag; a kernel that does not know it refuses the unshare
// call.
#define CLONE_NEWTIME 0x00000080
#endif

namespace kavro::simhost {
namespace {

// Empty means the offset is in force; until then it holds the reason why not.
std::string g_refusal = "the session's start did not try";
pid_t g_child = 0;

int64_t Now(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = write(fd, text.data(), text.size());
  close(fd);
  // The text must go in by a single write, as the kernel requires for the id maps, so a short
  // write counts as failure.
  return n == static_cast<ssize_t>(text.size());
}

// A time namespace for the children of this process; without the right to
// make one, inside a user namespace of its own that maps this user and
// group to themselves.
bool UnshareTime(std::string* why) {
  if (unshare(CLONE_NEWTIME) == 0) return true;
  const int first = errno;
  if (first == EPERM) {
    // Read before unshare, because inside a user namespace without a map the ids no longer read as
    // the real ones. User 1000 gives the map line "1000 1000 1".
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWTIME) == 0) {
      // Without privileges the kernel accepts a gid_map only after setgroups has been denied, so
      // this order matters.
      if (WriteProcFile("/proc/self/setgroups", "deny") &&
          WriteProcFile("/proc/self/uid_map", Format("%u %u 1", uid, uid)) &&
          WriteProcFile("/proc/self/gid_map", Format("%u %u 1", gid, gid))) {
        return true;
      }
      *why = Format("its user could not be mapped in a user namespace (%s)", std::strerror(errno));
      return false;
    }
  }
  *why = Format("a time namespace was refused (%s)", std::strerror(first));
  return false;
}

void PassOn(int signal) {
  if (g_child > 0) kill(g_child, signal);
}

// The waiting process: ends as the session's process ended.
[[noreturn]] void WaitFor(pid_t child) {
  // Set before the handlers are installed, so that PassOn has a process to signal from the first
  // one on.
  g_child = child;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = &PassOn;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A passed-on signal can interrupt waitpid; the wait then simply resumes.
    if (errno != EINTR) _exit(1);
  }
  // _exit skips exit handlers and static destructors, which are left to the session's process.
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  // Killed by a signal: by the same one, without a second core file.
  const int signal = WTERMSIG(status);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);
  // Reached only if the raised signal did not end the process; signal 15 would give status 143.
  _exit(128 + signal);
}

}  // namespace

void OffsetBootClock() {
  int64_t offset_s = kBootClockOffsetS;
  if (const char* setting = std::getenv(kBootClockOffsetVariable)) {
    char* end = nullptr;
    const long long value = std::strtoll(setting, &end, 10);
    // Rejects empty text, trailing characters, negatives and more than 315360000 seconds; strtoll
    // clamps an overflowing number to a limit that falls outside this range.
    if (end == setting || *end != '\0' || value < 0 || value > 10 * 365 * 86400LL) {
      g_refusal = Format("%s=%s is no offset in seconds", kBootClockOffsetVariable, setting);
      return;
    }
    offset_s = value;
  }
  if (offset_s == 0) {
    g_refusal = Format("%s is 0", kBootClockOffsetVariable);
    return;
  }
  std::string why;
  if (!UnshareTime(&why)) {
    g_refusal = why;
    return;
  }
  // The offset can be set only while the namespace has no process in it. unshare leaves the caller
  // outside, so this must come before the fork.
  if (!WriteProcFile("/proc/self/timens_offsets",
                     Format("boottime %lld 0", static_cast<long long>(offset_s)))) {
    g_refusal = Format("the time namespace took no offset (%s)", std::strerror(errno));
    return;
  }
  // Nothing buffered may be written twice.
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    g_refusal =
        Format("no process could be started in the time namespace (%s)", std::strerror(errno));
    return;
  }
  if (child > 0) WaitFor(child);
  // The session's process ends with the one waiting for it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no death signal would come; a changed parent id
  // reveals that.
  if (getppid() != parent) _exit(1);
  g_refusal.clear();
}

int64_t BootAheadOfMonotonicNs() {
  // The monotonic clock read on both sides of the boot clock.
  const int64_t before = Now(CLOCK_MONOTONIC);
  const int64_t boot = Now(CLOCK_BOOTTIME);
  const int64_t after = Now(CLOCK_MONOTONIC);
  // With readings of 100, 1150 and 120 the midpoint is 110 and the result 1040. Time the machine
  // spent suspended counts too.
  return boot - (before + (after - before) / 2);
}

const std::string& BootClockOffsetRefusal() { return g_refusal; }

std::string ClocksText(int64_t boot_ahead_ns, const std::string& refusal) {
  // The measured gap decides, not the refusal: a machine that has been suspended long enough can
  // have its clocks apart without a namespace.
  if (boot_ahead_ns >= kClocksApartNs) {
    return Format(
        "the boot and monotonic clocks differed by %.0f s%s: a stamp on the monotonic clock "
        "fails",
        static_cast<double>(boot_ahead_ns) * 1e-9,
        refusal.empty() ? " (a time namespace of the session's own)" : "");
  }
  return "the boot and monotonic clocks could not be told apart on this machine" +
         (refusal.empty() ? std::string() : " (" + refusal + ")") +
         ": a stamp on the monotonic clock goes unseen";
}

}  // namespace kavro::simhost
