// The text of a float in the texts made of captures and sessions (the
// capture tool's exports, the simulator's render-poses.csv): every bit
// kept, so that two texts are equal exactly when their floats are.
//
// A finite float is written as the shortest decimal that reads back as the
// same float (std::to_chars; "-0" for negative zero). A NaN or an infinity,
// whose decimal forms lose the sign of a NaN and its payload, is written as
// its 32 bits in hexadecimal: "0x" and eight lower-case digits (0x7f800000
// is +infinity, 0xffc00000 the negative quiet NaN).
#ifndef KAVRO_CAPTURE_FLOAT_TEXT_H
#define KAVRO_CAPTURE_FLOAT_TEXT_H

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace kavro::capture {

// The longest text FloatText writes, with its terminator.
inline constexpr size_t kFloatTextBytes = 32;

// Writes the float's text and a terminator into out; returns its length.
inline size_t FloatText(float value, char (&out)[kFloatTextBytes]) {
  if (!std::isfinite(value)) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<size_t>(std::snprintf(out, sizeof out, "0x%08" PRIx32, bits));
  }
  const std::to_chars_result written = std::to_chars(out, out + sizeof out - 1, value);
  *written.ptr = '\0';
  return static_cast<size_t>(written.ptr - out);
}

// Reads a text FloatText wrote back into the same bits; false for any
// other text.
inline bool ParseFloatText(const std::string& text, float* value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (text.size() == 10 && text.compare(0, 2, "0x") == 0) {
    uint32_t bits = 0;
    const std::from_chars_result read = std::from_chars(begin + 2, end, bits, 16);
    if (read.ec != std::errc() || read.ptr != end) return false;
    std::memcpy(value, &bits, sizeof bits);
    return !std::isfinite(*value);
  }
  const std::from_chars_result read = std::from_chars(begin, end, *value);
  return read.ec == std::errc() && read.ptr == end && std::isfinite(*value);
}

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_FLOAT_TEXT_H
