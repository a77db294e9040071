// Where the runtime and its companions are looked for, and how the preload
// list is read.
#include "loader/runtime_paths.h"

#include <gtest/gtest.h>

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
  // 99 characters is the longest word kept whole. The trailing x touches the 100 b's, so the
  // second word has 101 characters: 99 are kept and flagged, and the remaining "bx" is dropped. If
  // that tail were read as a word of its own, there would be four results instead of three.
  const std::string fits(99, 'a');
  const std::string too_long(100, 'b');
  const std::vector<PreloadWord> words = ReadWords(fits + " " + too_long + "x next.so");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, fits);
  EXPECT_FALSE(words[0].too_long);
  EXPECT_TRUE(words[1].too_long);
  EXPECT_EQ(words[1].text, std::string(99, 'b'));  // never more than the buffer holds
  EXPECT_EQ(words[2].text, "next.so");
  EXPECT_FALSE(words[2].too_long);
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
