/*
 * Joins path strings without touching the file system, and splits the preload list into words that
 * the callback checks and loads.
 */
#include "loader/runtime_paths.h"

#include <cctype>

namespace kavro::paths {

std::string DspSearchPath(const std::string& native_lib_dir) {
  return native_lib_dir + kDspPathSuffix;
}

std::string RuntimePath(const std::string& native_lib_dir) {
  return native_lib_dir + kRuntimeFileName;
}

std::string PreloadPath(const std::string& native_lib_dir, const std::string& name) {
  return native_lib_dir + "/" + name;
}

bool IsPlainLibraryName(const std::string& name) {
  // The slash test also refuses absolute paths.
  return !name.empty() && name != ".." && name.find('/') == std::string::npos;
}

void ReadPreloadWords(std::FILE* list, const std::function<void(const PreloadWord&)>& on_word) {
  // The same word boundaries as fscanf's "%s": isspace in the C locale.
  int c = std::getc(list);
  while (c != EOF) {
    if (std::isspace(c)) {
      c = std::getc(list);
      continue;
    }
    PreloadWord word{std::string(), false};
    while (c != EOF && !std::isspace(c)) {
      if (word.text.size() < kPreloadWordBuffer - 1) {
        word.text.push_back(static_cast<char>(c));
      } else {
        // Reading still goes on to the word's end, so the tail never becomes a name of its own:
        // 120 characters give one word with the first 99 kept.
        word.too_long = true;
      }
      c = std::getc(list);
    }
    on_word(word);
  }
}

}  // namespace kavro::paths
