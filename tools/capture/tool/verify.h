// kavro-xr-capture verify: reads every record of a capture, checking its
// checksum (format 1.1 on) and its structure, and the end record's counts
// against the records the file holds.
#ifndef KAVRO_CAPTURE_TOOL_VERIFY_H
#define KAVRO_CAPTURE_TOOL_VERIFY_H

#include <string>

namespace kavro::capture::tool {

// Returns the exit code: clean, cut, corrupt (a record, or end counts that
// are not the file's), unreadable.
int Verify(const std::string& input);

}  // namespace kavro::capture::tool

#endif  // KAVRO_CAPTURE_TOOL_VERIFY_H
