#include "tools/foundation/library_folder.h"

#include <dlfcn.h>

namespace kavro::tools {

std::string FolderOfLibraryAt(const void* code) {
  Dl_info info{};
  if (dladdr(code, &info) == 0 || info.dli_fname == nullptr) return std::string();
  const std::string library = info.dli_fname;
  const size_t slash = library.rfind('/');
  return slash == std::string::npos ? std::string() : library.substr(0, slash + 1);
}

}  // namespace kavro::tools
