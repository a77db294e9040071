/*
 * Samples the process's memory as the frame loop runs and passes each sample on to the figures,
 * the CSV file and the terminal. Tick decides from the loop's time whether a sample is due, while
 * Finish takes one regardless; both go through Take, which measures, adds to the figures, moves
 * the schedule on and then writes. The schedule relies on times that do not go backwards.
 */
#include "tools/sim/host/soak_monitor.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tools/sim/host/library_heap.h"
#include "tools/sim/host/terminal.h"

namespace kavro::simhost {
namespace {

// The value in kB of a "Name:   1234 kB" line of /proc/self/status.
int64_t StatusKib(const char* status, const char* name) {
  // The callers' names begin with a newline, so a match can only be at the start of a line.
  // strtoll skips the blanks before the number and stops at the unit. A missing line gives -1,
  // which sets it apart from a real 0.
  const char* line = std::strstr(status, name);
  return line != nullptr ? std::strtoll(line + std::strlen(name), nullptr, 10) : -1;
}

double Mib(int64_t kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace

MemorySample SoakMonitor::Measure() {
  MemorySample sample;
  // Read with plain system calls into a buffer on the stack: measuring must
  // not allocate.
  char status[8192];
  ssize_t n = -1;
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    n = read(fd, status, sizeof(status) - 1);
    close(fd);
  }
  // If the open or the read failed, this leaves an empty string and the three figures below become
  // -1.
  status[n > 0 ? n : 0] = '\0';
  sample.rss_kib = StatusKib(status, "\nVmRSS:");
  sample.rss_anon_kib = StatusKib(status, "\nRssAnon:");
  sample.rss_file_kib = StatusKib(status, "\nRssFile:");
  const LibraryHeapFigures heap = LibraryHeap::Figures();
  sample.library_heap_bytes = heap.live_bytes;
  sample.library_heap_blocks = heap.live_blocks;
  const struct mallinfo2 info = mallinfo2();
  // glibc counts blocks it mapped singly (hblkhd) apart from those in its arenas (uordblks), so
  // the heap in use is the sum.
  sample.process_heap_bytes = static_cast<int64_t>(info.uordblks + info.hblkhd);
  return sample;
}

SoakMonitor::SoakMonitor(double soak_seconds, const std::string& csv_path)
    : figures_(soak_seconds) {
  csv_ = std::fopen(csv_path.c_str(), "w");
  if (csv_ == nullptr) {
    csv_error_ = "cannot write " + csv_path;
    return;
  }
  std::fputs(
      "time_s,frames,rss_kib,rss_anon_kib,rss_file_kib,library_heap_bytes,library_heap_blocks,"
      "process_heap_bytes\n",
      csv_);
  std::fflush(csv_);
}

SoakMonitor::~SoakMonitor() {
  if (csv_ != nullptr) std::fclose(csv_);
}

void SoakMonitor::Tick(double time_s, int64_t frames) {
  // The settle time may fall between two regular samples: a 25 s soak settles at 12.5 s, between
  // those due at 10 and 15 s. The extra sample puts the baseline close to the settle time.
  const bool settle_due = !settle_sampled_ && time_s >= figures_.settle_seconds();
  if (time_s < next_sample_s_ && !settle_due) return;
  Take(time_s, frames);
}

void SoakMonitor::Finish(double time_s, int64_t frames) { Take(time_s, frames); }

void SoakMonitor::Take(double time_s, int64_t frames) {
  MemorySample sample = Measure();
  sample.time_s = time_s;
  sample.frames = frames;
  figures_.Add(sample);
  // A regular sample past the settle time serves as the baseline too, so no extra one follows. The
  // loop below then moves the due time beyond now: with 5 s due and a frame that comes only at 17
  // s, one sample is taken and the next is due at 20 s, with no burst to catch up.
  if (time_s >= figures_.settle_seconds()) settle_sampled_ = true;
  while (next_sample_s_ <= time_s) next_sample_s_ += kSoakSampleSeconds;

  if (csv_ != nullptr) {
    std::fprintf(csv_, "%.3f,%lld,%lld,%lld,%lld,%lld,%lld,%lld\n", sample.time_s,
                 static_cast<long long>(sample.frames), static_cast<long long>(sample.rss_kib),
                 static_cast<long long>(sample.rss_anon_kib),
                 static_cast<long long>(sample.rss_file_kib),
                 static_cast<long long>(sample.library_heap_bytes),
                 static_cast<long long>(sample.library_heap_blocks),
                 static_cast<long long>(sample.process_heap_bytes));
    // Flushing every row hands it to the system at once, so the rows so far survive a crash of the
    // process.
    std::fflush(csv_);
  }

  char since[96];
  // The sample has been added by now, so the one that becomes the baseline prints a growth of
  // zero. Later lines show the current difference, which can be negative, not the peak that the
  // verdict uses.
  if (figures_.settled()) {
    const MemorySample& base = figures_.at_settling();
    std::snprintf(since, sizeof(since), " (%+.2f MiB, heap %+lld B since %.0f s)",
                  Mib(sample.rss_kib - base.rss_kib),
                  static_cast<long long>(sample.library_heap_bytes - base.library_heap_bytes),
                  base.time_s);
  } else {
    std::snprintf(since, sizeof(since), " (settling until %.0f s)", figures_.settle_seconds());
  }
  char line[320];
  std::snprintf(line, sizeof(line),
                "kavro-xr-sim: soak %6.1f s  frames %7lld  rss %.2f MiB (anon %.2f, file %.2f)  "
                "library heap %lld B in %lld blocks  process heap %.2f MiB%s",
                sample.time_s, static_cast<long long>(sample.frames), Mib(sample.rss_kib),
                Mib(sample.rss_anon_kib), Mib(sample.rss_file_kib),
                static_cast<long long>(sample.library_heap_bytes),
                static_cast<long long>(sample.library_heap_blocks),
                static_cast<double>(sample.process_heap_bytes) / (1024.0 * 1024.0), since);
  Terminal::Record(line);
}

}  // namespace kavro::simhost
