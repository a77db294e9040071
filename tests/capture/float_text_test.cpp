// The comparison files' text of a float: it reads back as the same bits,
// NaN payloads and signs included, and a finite float's text is no longer
// than the shortest of the %.Ng texts that read back as it.
#include "tools/capture/float_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/rig/float_bits.h"

namespace {

using rig::Bits;
using rig::FromBits;

using kavro::capture::FloatText;
using kavro::capture::kFloatTextBytes;
using kavro::capture::ParseFloatText;

// The shortest "%.Ng" (N = 1 to 9) that strtof reads back as the float.
size_t ShortestPrintf(float value) {
  char text[64];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (Bits(std::strtof(text, nullptr)) == Bits(value)) return std::strlen(text);
  }
  return 0;
}

TEST(FloatText, EveryFloatReadsBackBitForBitInItsShortestText) {
  std::vector<uint32_t> patterns = {
      0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x00800000u, 0x3f800000u,
      0xbf000000u, 0x7f7fffffu, 0xff7fffffu, 0x3eaa9fbeu, 0x3dcccccdu, 0x4b000001u,
  };
  uint32_t state = 2463534242u;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    patterns.push_back(state);
  }
  size_t shorter_than_nine = 0;
  for (const uint32_t bits : patterns) {
    const float value = FromBits(bits);
    char text[kFloatTextBytes];
    const size_t length = FloatText(value, text);
    ASSERT_EQ(length, std::strlen(text));
    float back = 0;
    ASSERT_TRUE(ParseFloatText(text, &back)) << text;
    ASSERT_EQ(Bits(back), bits) << text;
    if (std::isfinite(value)) {
      ASSERT_LE(length, ShortestPrintf(value)) << text;
      char nine[64];
      std::snprintf(nine, sizeof nine, "%.9g", static_cast<double>(value));
      shorter_than_nine += length < std::strlen(nine);
    }
  }
  EXPECT_GT(shorter_than_nine, patterns.size() / 2) << "most floats need fewer than 9 digits";
}

TEST(FloatText, NonFiniteValuesAreTheirBitsInHexadecimal) {
  const struct {
    uint32_t bits;
    const char* text;
  } cases[] = {
      {0x7f800000u, "0x7f800000"},  // +infinity
      {0xff800000u, "0xff800000"},  // -infinity
      {0x7fc00000u, "0x7fc00000"},  // the quiet NaN
      {0xffc00000u, "0xffc00000"},  // its negative
      {0x7fc12345u, "0x7fc12345"},  // a payload
      {0x7f800001u, "0x7f800001"},  // a signalling NaN
  };
  for (const auto& c : cases) {
    char text[kFloatTextBytes];
    FloatText(FromBits(c.bits), text);
    EXPECT_STREQ(text, c.text);
  }
  char text[kFloatTextBytes];
  FloatText(-0.0f, text);
  EXPECT_STREQ(text, "-0");
  FloatText(0.1f, text);
  EXPECT_STREQ(text, "0.1");
  float value = 0;
  for (const char* bad : {"", "0x3f800000", "0x7fc0000", "nan", "inf", "1.5x", "0x7fc000000"}) {
    EXPECT_FALSE(ParseFloatText(bad, &value)) << bad << ": a finite float's bits, or no float";
  }
}

}  // namespace
