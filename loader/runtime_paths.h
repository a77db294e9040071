// Where the XR runtime and its companions live, as plain string functions.
#ifndef KAVRO_LOADER_RUNTIME_PATHS_H
#define KAVRO_LOADER_RUNTIME_PATHS_H

#include <cstdio>
#include <functional>
#include <string>

namespace kavro::paths {

// The runtime on the Terrabox host device.
inline constexpr const char kTerraboxRuntime[] = "/system/lib64/libvexa-runtime.so";
// The runtime's file in the application's native library directory.
inline constexpr const char kRuntimeFileName[] = "/libQvsRuntime.so";
inline constexpr const char kDspPathSuffix[] =
    ";/system/lib64/rfsa/adsp;/system/vendor/lib64/rfsa/adsp;/dsp";
inline constexpr const char kDspPathVariable[] = "ADSP_LIBRARY_PATH";

// Each name of the preload list is read into a buffer of this size, so a
// name has at most 99 characters.
inline constexpr std::size_t kPreloadWordBuffer = 100;

std::string DspSearchPath(const std::string& native_lib_dir);
std::string RuntimePath(const std::string& native_lib_dir);
std::string PreloadPath(const std::string& native_lib_dir, const std::string& name);

// The list names libraries in the native library directory: a name that is
// an absolute path, holds a path separator, or is ".." would load a file
// from elsewhere, which is not the list's job.
bool IsPlainLibraryName(const std::string& name);

// One word of the preload list, as the reader found it.
struct PreloadWord {
  std::string text;  // at most 99 characters; the start of an over-long word
  bool too_long;     // the word did not fit the buffer and is skipped whole
};

// Reads whitespace-separated words (spaces, tabs, line ends) until the end of
// the file, handing each to on_word in list order.
void ReadPreloadWords(std::FILE* list, const std::function<void(const PreloadWord&)>& on_word);

}  // namespace kavro::paths

#endif  // KAVRO_LOADER_RUNTIME_PATHS_H
