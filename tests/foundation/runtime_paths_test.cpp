// Where the runtime and its companions are looked for, and how the preload
// list is read.
#include "loader/runtime_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using kavro::paths::PreloadWord;

// The reader takes a FILE*, so the content goes through an unnamed temporary file. The rewind is
// needed because fputs leaves the position at the end, where no words would be found. Words are
// appended in callback order, so the vector also shows the order of the list.
std::vector<PreloadWord> ReadWords(const std::string& content) {
  std::FILE* file = std::tmpfile();
  std::fputs(content.c_str(), file);
  std::rewind(file);
  std::vector<PreloadWord> words;
  kavro::paths::ReadPreloadWords(file, [&](const PreloadWord& word) { words.push_back(word); });
  std::fclose(file);
  return words;
}

std::vector<std::string> Texts(const std::vector<PreloadWord>& words) {
  std::vector<std::string> out;
  for (const PreloadWord& word : words) out.push_back(word.text);
  return out;
}

TEST(RuntimePaths, AreFormedFromTheNativeLibraryDirectory) {
  const std::string dir = "/data/app/x/lib/arm64";
  EXPECT_EQ(kavro::paths::DspSearchPath(dir),
            "/data/app/x/lib/arm64;/system/lib64/rfsa/adsp;/system/vendor/lib64/rfsa/adsp;/dsp");
  EXPECT_EQ(kavro::paths::RuntimePath(dir), "/data/app/x/lib/arm64/libQvsRuntime.so");
  EXPECT_EQ(kavro::paths::PreloadPath(dir, "libfoo.so"), "/data/app/x/lib/arm64/libfoo.so");
  EXPECT_STREQ(kavro::paths::kTerraboxRuntime, "/system/lib64/libvexa-runtime.so");
}

TEST(PreloadList, SplitsOnAnyWhitespaceInListOrder) {
  const std::vector<std::string> expected{"liba.so", "libb.so"};
  EXPECT_EQ(Texts(ReadWords("liba.so libb.so\n")), expected);
  EXPECT_EQ(Texts(ReadWords("liba.so\nlibb.so\n")), expected);
  // The last word ends at the end of the file with no newline after it and must still be reported.
  EXPECT_EQ(Texts(ReadWords("\t liba.so\t\r\n\n  libb.so")), expected);
  EXPECT_TRUE(ReadWords("").empty());
  EXPECT_TRUE(ReadWords(" \n\t ").empty());
}

TEST(PreloadList, ReadsWithinTheBufferAndSkipsOverLongWordsWhole) {
  // 99 characters fill the 100-byte buffer with its terminator; one more is
  // a word too long.
  struct Case {
    std::size_t length;
    bool too_long;
  } cases[] = {{1, false}, {98, false}, {99, false}, {100, true}, {101, true}, {250, true}};
  for (const Case& c : cases) {
    const std::vector<PreloadWord> words = ReadWords(std::string(c.length, 'a') + " next.so");
    ASSERT_EQ(words.size(), 2u) << c.length;
    EXPECT_EQ(words[0].too_long, c.too_long) << c.length;
    // Never more than the buffer holds.
    EXPECT_EQ(words[0].text, std::string(std::min<std::size_t>(c.length, 99), 'a')) << c.length;
    EXPECT_EQ(words[1].text, "next.so") << c.length;
    EXPECT_FALSE(words[1].too_long) << c.length;
  }
}

// A slash anywhere refuses a name, and so does being empty or exactly "..". Leading dots alone do
// not, which is why "..libfoo.so" passes.
TEST(PreloadList, AcceptsOnlyFileNamesOfTheDirectory) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {
      {"libfoo.so", true},   {"lib.with.dots.so", true},
      {"..libfoo.so", true}, {"/system/lib64/x.so", false},
      {"../evil.so", false}, {"sub/lib.so", false},
      {"..", false},         {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kavro::paths::IsPlainLibraryName(c.name), c.plain) << c.name;
  }
}

}  // namespace
