/*
 * Prints whole lines around a single progress line by erasing it, writing the line and drawing it
 * again. The progress text and whether it is on screen are shared state, so every public function
 * holds one mutex throughout. Only stdout is tested for being a terminal; when it is not one,
 * nothing is erased or redrawn.
 */
#include "tools/sim/host/terminal.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace kavro::simhost {
namespace {

std::mutex& Mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
bool g_progress_shown = false;
std::string g_progress;
// Far enough below zero that the first plain progress line passes the one-second test even when
// the monotonic clock is near 0.
double g_last_plain_print = -10.0;

bool IsTerminal() {
  static const bool tty = isatty(STDOUT_FILENO) == 1;
  return tty;
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// The caller holds Mutex(). g_progress_shown stays set, which tells the caller to redraw.
void ClearProgressLocked() {
  if (g_progress_shown && IsTerminal()) {
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
  }
}

}  // namespace

void Terminal::PrintLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(Mutex());
  ClearProgressLocked();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  if (g_progress_shown && IsTerminal()) {
    std::fputs(g_progress.c_str(), stdout);
    std::fflush(stdout);
  }
}

void Terminal::Record(const std::string& text) {
  std::lock_guard<std::mutex> lock(Mutex());
  ClearProgressLocked();
  std::fprintf(stdout, "%s\n", text.c_str());
  if (g_progress_shown && IsTerminal()) std::fputs(g_progress.c_str(), stdout);
  std::fflush(stdout);
}

void Terminal::Progress(const std::string& text) {
  std::lock_guard<std::mutex> lock(Mutex());
  g_progress = text;
  if (IsTerminal()) {
    std::fprintf(stdout, "\r\033[K%s", text.c_str());
    std::fflush(stdout);
    g_progress_shown = true;
    return;
  }
  const double now = Now();
  // After a print at 5.0 s, a text at 5.4 s is held back and one at 6.0 s goes out; g_progress
  // already keeps the held one for EndProgress.
  if (now - g_last_plain_print < 1.0) return;
  g_last_plain_print = now;
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

void Terminal::EndProgress() {
  std::lock_guard<std::mutex> lock(Mutex());
  if (IsTerminal() && g_progress_shown) {
    std::fputs("\n", stdout);
  } else if (!IsTerminal() && !g_progress.empty()) {
    std::fprintf(stdout, "%s\n", g_progress.c_str());  // the final state
  }
  std::fflush(stdout);
  g_progress_shown = false;
  g_progress.clear();
}

}  // namespace kavro::simhost
