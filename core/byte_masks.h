// Byte rows of the binary plane and the maps, handled more than a pixel at a time. Masks
// hold sixteen pixels, bit k for the pixel at column x + k: the tracer's raster scan looks
// for the left edges of blobs this way.
#pragma once

#include <cstdint>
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

// p[0 .. n-1] = v. The spans of a region fill are short: two overlapping stores of 8, 4,
// 2 or 1 bytes set them without the call of a memset.
inline void set_bytes(unsigned char* p, int n, unsigned char v) {
  if (n > 16) {
    std::memset(p, v, size_t(n));
    return;
  }
  const std::uint64_t word = 0x0101010101010101ULL * v;
  if (n >= 8) {
    std::memcpy(p, &word, 8);
    std::memcpy(p + n - 8, &word, 8);
  } else if (n >= 4) {
    const std::uint32_t half = std::uint32_t(word);
    std::memcpy(p, &half, 4);
    std::memcpy(p + n - 4, &half, 4);
  } else if (n >= 2) {
    const std::uint16_t quarter = std::uint16_t(word);
    std::memcpy(p, &quarter, 2);
    std::memcpy(p + n - 2, &quarter, 2);
  } else if (n == 1) {
    p[0] = v;
  }
}

}  // namespace byte_masks
