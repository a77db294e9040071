/*
 * Converts a float to text and back without losing a bit: decimal for finite values, raw
 * hexadecimal bits for NaN and infinity.
 */
#include "tools/sim/host/float_text.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kavro::simhost {

size_t FloatText(float value, char (&out)[kFloatTextBytes]) {
  if (!std::isfinite(value)) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<size_t>(std::snprintf(out, sizeof out, "0x%08" PRIx32, bits));
  }
  // to_chars writes no terminator, so one byte is held back for it.
  const std::to_chars_result written = std::to_chars(out, out + sizeof out - 1, value);
  *written.ptr = '\0';
  return static_cast<size_t>(written.ptr - out);
}

bool ParseFloatText(const std::string& text, float* value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (text.size() == 10 && text.compare(0, 2, "0x") == 0) {
    uint32_t bits = 0;
    const std::from_chars_result read = std::from_chars(begin + 2, end, bits, 16);
    if (read.ec != std::errc() || read.ptr != end) return false;
    std::memcpy(value, &bits, sizeof bits);
    // Only NaN and infinity may come in hexadecimal: "0x3f800000" is 1.0 and is refused. *value
    // has been overwritten by then, so callers must go by the result.
    return !std::isfinite(*value);
  }
  const std::from_chars_result read = std::from_chars(begin, end, *value);
  // from_chars also accepts "inf" and "nan", which the isfinite test turns away.
  return read.ec == std::errc() && read.ptr == end && std::isfinite(*value);
}

}  // namespace kavro::simhost
