/*
 * Rewrites arbitrary bytes as printable ASCII, one byte at a time through a shared escaper, into
 * either a fixed buffer or a growing string.
 */
#include "tools/foundation/text_escape.h"

#include <cstdio>

namespace kavro::tools {
namespace {

// The escaped form of one byte, terminated; returns its length.
size_t EscapeByte(unsigned char c, char out[5]) {
  if (c >= 0x20 && c < 0x7f && c != '\\') {
    out[0] = static_cast<char>(c);
    out[1] = '\0';
    return 1;
  }
  std::snprintf(out, 5, "\\x%02x", c);
  return 4;
}

}  // namespace

void EscapeInto(char* out, size_t capacity, const char* bytes, size_t size) {
  size_t used = 0;
  for (size_t i = 0; i < size; ++i) {
    char piece[5];
    const size_t n = EscapeByte(static_cast<unsigned char>(bytes[i]), piece);
    // The extra 1 reserves the terminator's place: with capacity 5 a newline's four characters fit
    // (0 + 4 + 1), and nothing more does.
    if (used + n + 1 > capacity) break;
    for (size_t k = 0; k < n; ++k) out[used++] = piece[k];
  }
  out[used] = '\0';
}

std::string Escaped(const char* bytes, size_t size) {
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    char piece[5];
    text.append(piece, EscapeByte(static_cast<unsigned char>(bytes[i]), piece));
  }
  return text;
}

}  // namespace kavro::tools
