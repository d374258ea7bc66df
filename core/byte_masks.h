// Sixteen pixels of a byte row at a time, as a bit mask: bit k for the pixel at column
// x + k. The tracer's raster scan looks for the left edges of blobs this way.
#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byte_masks {

constexpr int kWidth = 16;

// Bits of the sixteen bytes at p that equal v.
inline unsigned equal16(const unsigned char* p, unsigned char v) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(v)))));
#else
  unsigned mask = 0;
  for (int k = 0; k < kWidth; k++) mask |= unsigned(p[k] == v) << k;
  return mask;
#endif
}

// Bits of the pixels x .. x + 15 of a row of w pixels that equal v; pixels past the
// row's end give 0. Nothing outside the row is read.
inline unsigned equal_mask(const unsigned char* row, int x, int w, unsigned char v) {
  if (x + kWidth <= w) return equal16(row + x, v);
  if (w >= kWidth) return equal16(row + w - kWidth, v) >> (x + kWidth - w);
  unsigned mask = 0;
  for (int k = 0; x + k < w; k++) mask |= unsigned(row[x + k] == v) << k;
  return mask;
}

// The lowest n bits, n >= 1.
inline unsigned low_bits(int n) { return n >= kWidth ? 0xFFFFu : (1u << n) - 1; }
inline int lowest_bit(unsigned m) { return __builtin_ctz(m); }

// The bits that start a run of set bits; carry is 1 when the pixel before x is set.
inline unsigned run_starts(unsigned m, unsigned carry) { return m & ~((m << 1) | carry); }
inline unsigned carry_out(unsigned m) { return (m >> (kWidth - 1)) & 1u; }

}  // namespace byte_masks
