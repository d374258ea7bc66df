// Floating-point results compared bit for bit, with every NaN alike: the sign and payload
// of a NaN that arithmetic makes are the compiler's and the processor's choice (operand
// order, vector code), not a rule of ours. -0 still differs from +0.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace float_bits {

inline std::uint32_t bits_of(float v) {
  if (std::isnan(v)) return 0x7fc00000u;
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

inline std::uint64_t bits_of(double v) {
  if (std::isnan(v)) return 0x7ff8000000000000u;
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// Element by element, so that a failed comparison shows where the values part.
template <typename T>
auto bits_of(const std::vector<T>& values) {
  std::vector<decltype(bits_of(T()))> out;
  for (T v : values) out.push_back(bits_of(v));
  return out;
}

}  // namespace float_bits
