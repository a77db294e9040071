#include "tools/foundation/report_reading.h"

#include <cstdio>
#include <sstream>

namespace kavro::tools {

std::string TakeWord(std::string* rest) {
  const size_t space = rest->find(' ');
  std::string word = rest->substr(0, space);
  *rest = space == std::string::npos ? std::string() : rest->substr(space + 1);
  return word;
}

bool ReadReport(const std::string& text, const char* header,
                const std::function<void(const std::string& key, std::string rest)>& on_line) {
  std::istringstream lines(text);
  std::string line;
  bool opened = false, ended = false;
  while (std::getline(lines, line)) {
    if (line == header) {
      opened = true;
      continue;
    }
    std::string rest = line;
    const std::string key = TakeWord(&rest);
    if (key == kReportEnd) {
      ended = true;
      continue;
    }
    on_line(key, std::move(rest));
  }
  return opened && ended;
}

TimingFigures ReadTimingFigures(const std::string& fields) {
  std::istringstream in(fields);
  TimingFigures figures;
  in >> figures.calls >> figures.median_ns >> figures.p99_ns >> figures.max_ns >> figures.threads;
  return figures;
}

std::vector<HistogramBucket> ReadHistogram(const std::string& fields) {
  std::vector<HistogramBucket> buckets;
  std::istringstream in(fields);
  for (std::string field; in >> field;) {
    HistogramBucket b;
    long long low = 0, high = 0;
    unsigned long long count = 0;
    int end = 0;
    if (std::sscanf(field.c_str(), "%lld-%lld:%llu%n", &low, &high, &count, &end) != 3 ||
        static_cast<size_t>(end) != field.size()) {
      continue;
    }
    b.low_ns = low;
    b.high_ns = high;
    b.count = count;
    buckets.push_back(b);
  }
  return buckets;
}

CheckFields ReadCheck(std::string rest) {
  CheckFields check;
  check.name = TakeWord(&rest);
  check.status = TakeWord(&rest);
  check.text = std::move(rest);
  return check;
}

}  // namespace kavro::tools
