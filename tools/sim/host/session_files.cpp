/*
 * Clears the output files an earlier session left in a directory and writes text files through a
 * caller's function. Both report failure by returning false with a message in *error.
 */
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "tools/sim/host/output_files.h"

namespace kavro::simhost {

bool RemoveSessionFiles(const std::string& out_dir, std::string* error) {
  for (const char* name : kSessionFiles) {
    const std::string path = out_dir + "/" + name;
    // ENOENT is no failure: a file that is not there needs no removal, so a first run in an empty
    // directory succeeds.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      *error = "cannot remove the earlier session's " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool WriteTextFile(const std::string& path, std::string* error,
                   const std::function<void(std::FILE*)>& write) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  write(f);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) *error = "write error on " + path;
  return ok;
}

}  // namespace kavro::simhost
