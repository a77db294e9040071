// The folder a loaded library came from, as the loader opened it: where an
// inspector finds the library it inspects, beside itself, under whatever
// name the app's loader gave the inspector.
#ifndef KAVRO_TOOLS_FOUNDATION_LIBRARY_FOLDER_H
#define KAVRO_TOOLS_FOUNDATION_LIBRARY_FOLDER_H

#include <string>

namespace kavro::tools {

// The folder, with its trailing '/', of the library that holds `code` (an
// address in it); empty when the loader cannot say.
std::string FolderOfLibraryAt(const void* code);

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_LIBRARY_FOLDER_H
