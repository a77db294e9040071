// The reports' grammar: what the writer writes, the reader reads back, and
// the exported function's body hands out whole or cut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/foundation/report_reading.h"
#include "tools/foundation/report_writing.h"

namespace {

using namespace kavro::tools;  // NOLINT

TEST(ReportGrammar, ReadsBackWhatTheWriterWrote) {
  std::string report = std::string(kInspectorReportHeader) + "\n";
  AppendTextLine(&report, "runtime.name", "two\nlines \\ x");
  AppendTimingLine(&report, "slot 3 getHeadPose filled", {12, 1500, 9000, -1, 2});
  AppendCheck(&report, "text.getGlassSn", "failed", "no terminator\tin 64 bytes", "a note");
  AppendCheck(&report, "config", "passed", "");
  report += std::string(kReportEnd) + "\n";

  std::vector<std::pair<std::string, std::string>> lines;
  EXPECT_TRUE(
      ReadReport(report, kInspectorReportHeader,
                 [&](const std::string& key, std::string rest) { lines.emplace_back(key, rest); }));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].second, "two\\x0alines \\x5c x") << "free text stays on its line";
  std::string timing = lines[1].second;
  EXPECT_EQ(TakeWord(&timing), "3");
  EXPECT_EQ(TakeWord(&timing), "getHeadPose");
  EXPECT_EQ(TakeWord(&timing), "filled");
  const TimingFigures figures = ReadTimingFigures(timing);
  EXPECT_EQ(figures.calls, 12u);
  EXPECT_EQ(figures.median_ns, 1500);
  EXPECT_EQ(figures.p99_ns, 9000);
  EXPECT_EQ(figures.max_ns, -1);
  EXPECT_EQ(figures.threads, 2);
  const CheckFields check = ReadCheck(lines[2].second);
  EXPECT_EQ(check.name, "text.getGlassSn");
  EXPECT_EQ(check.status, "failed");
  EXPECT_EQ(check.text, "no terminator\\x09in 64 bytes");
  EXPECT_EQ(lines[3], (std::pair<std::string, std::string>("note", "text.getGlassSn a note")));
  EXPECT_EQ(ReadCheck(lines[4].second).text, "");
}

TEST(ReportGrammar, AHistogramLineReadsBackBucketForBucket) {
  const std::vector<HistogramBucket> buckets = {
      {7, 8, 1}, {1024, 1152, 40}, {int64_t{15} << 39, int64_t{1} << 43, 2}};
  std::string line;
  AppendHistogramLine(&line, "slot_histogram getHeadPose", buckets);
  EXPECT_EQ(line, "slot_histogram getHeadPose 7-8:1 1024-1152:40 8246337208320-8796093022208:2\n");
  std::string rest = line.substr(0, line.size() - 1);
  EXPECT_EQ(TakeWord(&rest), "slot_histogram");
  EXPECT_EQ(TakeWord(&rest), "getHeadPose");
  const std::vector<HistogramBucket> read = ReadHistogram(rest);
  ASSERT_EQ(read.size(), buckets.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].low_ns, buckets[i].low_ns) << i;
    EXPECT_EQ(read[i].high_ns, buckets[i].high_ns) << i;
    EXPECT_EQ(read[i].count, buckets[i].count) << i;
  }
  EXPECT_EQ(HistogramFields({}), "");
  // A field of another form is left out, the others kept.
  const std::vector<HistogramBucket> some = ReadHistogram("16-18:3 x 20-22 24-26:1z 32-36:5");
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0].count, 3u);
  EXPECT_EQ(some[1].low_ns, 32);
}

TEST(ReportGrammar, AReportWithoutItsHeaderOrEndIsCut) {
  const auto ignore = [](const std::string&, std::string) {};
  const std::string header = std::string(kReplayReportHeader) + "\n";
  EXPECT_TRUE(ReadReport(header + "end\n", kReplayReportHeader, ignore));
  EXPECT_FALSE(ReadReport(header + "capture.loaded yes\n", kReplayReportHeader, ignore));
  EXPECT_FALSE(ReadReport("capture.loaded yes\nend\n", kReplayReportHeader, ignore));
  EXPECT_FALSE(ReadReport(header + "end\n", kInspectorReportHeader, ignore))
      << "another report's header";
}

TEST(ReportGrammar, TheExportedBodyCopiesWithinTheCapacity) {
  const std::string report = "kavro-replay-report 1\nend\n";
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(ExportReport(report, buffer, sizeof buffer), report.size());
  EXPECT_STREQ(buffer, "kavro-r");
  // A report as long as the capacity: its last byte gives way to the zero.
  char exact[9];
  std::memset(exact, '#', sizeof exact);
  EXPECT_EQ(ExportReport("abcdefgh", exact, 8), 8u);
  EXPECT_STREQ(exact, "abcdefg");
  EXPECT_EQ(exact[8], '#') << "nothing past the capacity";
  EXPECT_EQ(ExportReport(report, nullptr, 0), report.size());
  buffer[0] = '#';
  EXPECT_EQ(ExportReport(report, buffer, 0), report.size());
  EXPECT_EQ(buffer[0], '#') << "nothing written for no capacity";
  // A caller that asks again with the whole length gets all of it.
  const std::string text =
      ReportText([&](char* out, size_t capacity) { return ExportReport(report, out, capacity); });
  EXPECT_EQ(text, report);
}

}  // namespace
