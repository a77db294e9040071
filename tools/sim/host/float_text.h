// The text of a float in the comparison files (render-poses.csv): every
// bit kept, so that two files are equal exactly when their floats are.
//
// A finite float is written as the shortest decimal that reads back as the
// same float (std::to_chars; "-0" for negative zero). A NaN or an infinity,
// whose decimal forms lose the sign of a NaN and its payload, is written as
// its 32 bits in hexadecimal: "0x" and eight lower-case digits (0x7f800000
// is +infinity, 0xffc00000 the negative quiet NaN).
#ifndef KAVRO_SIM_HOST_FLOAT_TEXT_H
#define KAVRO_SIM_HOST_FLOAT_TEXT_H

#include <cstddef>
#include <string>

namespace kavro::simhost {

// The longest text FloatText writes, with its terminator.
inline constexpr size_t kFloatTextBytes = 32;

// Writes the float's text and a terminator into out; returns its length.
size_t FloatText(float value, char (&out)[kFloatTextBytes]);

// Reads a text FloatText wrote back into the same bits; false for any
// other text.
bool ParseFloatText(const std::string& text, float* value);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_FLOAT_TEXT_H
