// The preload list reader against arbitrary file contents. Its words are
// checked against a plain model of the list format: words are separated by
// the C locale's white space, a word keeps at most 99 characters in the
// 100-byte buffer, and a longer word is marked so the loader skips it whole.
// The names that come out are checked the way the loader uses them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "loader/runtime_paths.h"

namespace {

using kavro::paths::PreloadWord;

bool IsListSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> ModelWords(const std::string& content) {
  std::vector<std::string> words;
  std::string word;
  for (unsigned char c : content) {
    if (IsListSpace(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(c));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  std::FILE* list = fmemopen(const_cast<char*>(content.data()), content.size(), "r");
  if (list == nullptr) return 0;  // fmemopen refuses an empty buffer on some libcs

  std::vector<PreloadWord> words;
  kavro::paths::ReadPreloadWords(list, [&](const PreloadWord& word) { words.push_back(word); });
  std::fclose(list);

  const std::vector<std::string> model = ModelWords(content);
  FUZZ_CHECK(words.size() == model.size());
  const std::string dir = "/data/app/lib";
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& expected = model[i];
    FUZZ_CHECK(words[i].too_long == (expected.size() > kavro::paths::kPreloadWordBuffer - 1));
    FUZZ_CHECK(words[i].text.size() < kavro::paths::kPreloadWordBuffer);
    FUZZ_CHECK(words[i].text == expected.substr(0, kavro::paths::kPreloadWordBuffer - 1));
    if (words[i].too_long) continue;
    // A name the loader accepts names a file of the directory and nothing else.
    if (kavro::paths::IsPlainLibraryName(words[i].text)) {
      const std::string path = kavro::paths::PreloadPath(dir, words[i].text);
      FUZZ_CHECK(path.compare(0, dir.size() + 1, dir + "/") == 0);
      FUZZ_CHECK(path.find('/', dir.size() + 1) == std::string::npos);
      FUZZ_CHECK(words[i].text != "..");
    }
  }
  return 0;
}
