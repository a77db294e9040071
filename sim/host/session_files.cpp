/*
 * Clears the files named in kSessionFiles from an output folder, so that results left there by an
 * earlier session cannot pass for new ones.
 */
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "host/output_files.h"

namespace kavro::simhost {

bool RemoveSessionFiles(const std::string& out_dir, std::string* error) {
  for (const char* name : kSessionFiles) {
    const std::string path = out_dir + "/" + name;
    // ENOENT counts as success, so a new or partly filled folder works too.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      *error = "cannot remove the earlier session's " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace kavro::simhost
