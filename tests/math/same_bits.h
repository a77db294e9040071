// Bit-exact comparison of floating-point results: the math must give the same
// bits on every target, so the tables hold hex float literals and a mismatch
// prints both values in hex.
#ifndef KAVRO_TESTS_MATH_SAME_BITS_H
#define KAVRO_TESTS_MATH_SAME_BITS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace mathtest {

inline std::string Hex(double v) {
  char text[64];
  std::snprintf(text, sizeof(text), "%a", v);
  return text;
}

inline testing::AssertionResult SameBits(double actual, double expected) {
  uint64_t a = 0, e = 0;
  std::memcpy(&a, &actual, sizeof(a));
  std::memcpy(&e, &expected, sizeof(e));
  if (a == e) return testing::AssertionSuccess();
  return testing::AssertionFailure() << Hex(actual) << " is not " << Hex(expected);
}

inline testing::AssertionResult SameBits(float actual, float expected) {
  uint32_t a = 0, e = 0;
  std::memcpy(&a, &actual, sizeof(a));
  std::memcpy(&e, &expected, sizeof(e));
  if (a == e) return testing::AssertionSuccess();
  return testing::AssertionFailure() << Hex(actual) << " (float) is not " << Hex(expected);
}

}  // namespace mathtest

#endif  // KAVRO_TESTS_MATH_SAME_BITS_H
