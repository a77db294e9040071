// Runtime texts made safe for one line of a report: printable ASCII stays,
// every other byte and the backslash become \xHH. The runtime's bytes may
// be anything (an unterminated name, a configuration text).
#ifndef KAVRO_TOOLS_FOUNDATION_TEXT_ESCAPE_H
#define KAVRO_TOOLS_FOUNDATION_TEXT_ESCAPE_H

#include <cstddef>
#include <string>

namespace kavro::tools {

// Into a fixed buffer of `capacity` bytes (at least 1), always terminated;
// an escape that does not fit whole is left out, and so is what follows.
void EscapeInto(char* out, size_t capacity, const char* bytes, size_t size);
std::string Escaped(const char* bytes, size_t size);
inline std::string Escaped(const std::string& text) { return Escaped(text.data(), text.size()); }

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_TEXT_ESCAPE_H
