// A float's bits and back, for tests that compare or build values bit for
// bit (NaN payloads and signed zeros included).
#ifndef KAVRO_TESTS_RIG_FLOAT_BITS_H
#define KAVRO_TESTS_RIG_FLOAT_BITS_H

#include <cstdint>
#include <cstring>

namespace rig {

inline uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

inline float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace rig

#endif  // KAVRO_TESTS_RIG_FLOAT_BITS_H
