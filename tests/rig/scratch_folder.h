// The scratch folder of a test process: every file a test writes outside
// the build tree goes in it. It is made on first use under TMPDIR (or /tmp
// when TMPDIR is unset or empty), named after the test executable, and
// removed with everything in it when the process's tests end, whether they
// passed or failed: the test mains and the watchdog call
// RemoveScratchFolder.
#ifndef KAVRO_TESTS_RIG_SCRATCH_FOLDER_H
#define KAVRO_TESTS_RIG_SCRATCH_FOLDER_H

#include <string>

namespace rig {

// The folder's absolute path, without a trailing slash. Aborts with a
// message when it cannot be made.
const std::string& ScratchFolder();

// Removes the folder and its contents, if this process made it (a child
// forked from the process leaves it to its parent). Safe to call more than
// once, and when no folder was made.
void RemoveScratchFolder();

}  // namespace rig

#endif  // KAVRO_TESTS_RIG_SCRATCH_FOLDER_H
