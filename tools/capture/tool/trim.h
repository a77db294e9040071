// kavro-xr-capture trim: a valid capture of a time window of another, for a
// bug report: the header, the records whose time lies in the window as they
// stand (their checksums kept), and an end record that counts them.
#ifndef KAVRO_CAPTURE_TOOL_TRIM_H
#define KAVRO_CAPTURE_TOOL_TRIM_H

#include <cstdint>
#include <string>

namespace kavro::capture::tool {

// from_ns, to_ns: from the recording's start (the header's boot time),
// both ends in the window. output "-": standard output. Returns the exit
// code: the input's ending (a cut or corrupt input is trimmed up to the
// cut), or unreadable when the output cannot be written.
int Trim(const std::string& input, int64_t from_ns, int64_t to_ns, const std::string& output);

}  // namespace kavro::capture::tool

#endif  // KAVRO_CAPTURE_TOOL_TRIM_H
