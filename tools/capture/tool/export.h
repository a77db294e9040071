// kavro-xr-capture export: a capture's poses, events, frames or slot calls
// as CSV or JSON lines on standard output, for a notebook or a plot
// (docs/capture-tool.md gives the columns).
#ifndef KAVRO_CAPTURE_TOOL_EXPORT_H
#define KAVRO_CAPTURE_TOOL_EXPORT_H

#include <string>

namespace kavro::capture::tool {

// what: "poses", "events", "frames" or "calls". Returns the exit code.
int Export(const std::string& what, bool json, const std::string& input);
bool IsExportKind(const std::string& what);

}  // namespace kavro::capture::tool

#endif  // KAVRO_CAPTURE_TOOL_EXPORT_H
