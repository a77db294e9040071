// Whether a file given as a runtime or an XR plug-in is something the
// simulator can load: a shared library for this desktop's processor and C
// library. A build for the glasses (AArch64 with Android's C library, the
// first thing a maker tries), one for another processor, or a file that is
// no shared library at all is refused before the session starts, with the
// given path and what the simulator needs, instead of a loader message
// about an internal copy. So is the simulator's own inspector given in the
// role it inspects, which would forward to itself.
#ifndef KAVRO_SIM_HOST_LIBRARY_FILE_CHECK_H
#define KAVRO_SIM_HOST_LIBRARY_FILE_CHECK_H

#include <string>

namespace kavro::simhost {

// The processor this host runs on, as people name it ("x86_64", "aarch64").
const char* HostProcessorName();

// Empty when the file at path is a shared library the host can load; else
// why not, naming `what` ("the runtime", "the XR plug-in") and the path and
// saying what is needed.
std::string WhyNotLoadable(const std::string& path, const std::string& what);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_LIBRARY_FILE_CHECK_H
