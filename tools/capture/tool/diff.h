// kavro-xr-capture diff A B: whether two captures hold the same session as
// the runtime answered and delivered it (docs/capture-tool.md): the
// runtime's identity, every slot's answers in call order, the poses bit for
// bit, the camera frames by their digests, the events per kind. Times are
// not compared: two recordings of one session differ in them.
#ifndef KAVRO_CAPTURE_TOOL_DIFF_H
#define KAVRO_CAPTURE_TOOL_DIFF_H

#include <string>

namespace kavro::capture::tool {

// Prints the first difference of each kind; returns the exit code.
int Diff(const std::string& a, const std::string& b);

}  // namespace kavro::capture::tool

#endif  // KAVRO_CAPTURE_TOOL_DIFF_H
