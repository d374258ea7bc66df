// Signed integers of 320 bits in two's complement, for exact pixel arithmetic on float
// coordinates: a float's integer part reaches 2^128, and a line's error term multiplies
// two of its differences (2^130 each).
#pragma once

#include <cmath>
#include <cstdint>

struct WideInt {
  static constexpr int kLimbs = 5;
  std::uint64_t limb[kLimbs];  // least significant first

  WideInt() = default;
  explicit WideInt(long long v) {
    limb[0] = std::uint64_t(v);
    for (int i = 1; i < kLimbs; i++) limb[i] = v < 0 ? ~std::uint64_t(0) : 0;
  }
  // Unchecked, like a cast of a built-in integer: the low 64 bits.
  explicit operator long long() const { return (long long)limb[0]; }
};

inline WideInt wide_from(long long v) { return WideInt(v); }

inline bool wide_negative(const WideInt& a) { return a.limb[WideInt::kLimbs - 1] >> 63; }

inline WideInt operator+(const WideInt& a, const WideInt& b) {
  WideInt s;
  unsigned __int128 carry = 0;
  for (int i = 0; i < WideInt::kLimbs; i++) {
    carry += (unsigned __int128)a.limb[i] + b.limb[i];
    s.limb[i] = std::uint64_t(carry);
    carry >>= 64;
  }
  return s;
}

inline WideInt operator-(const WideInt& a) {
  WideInt n;
  for (int i = 0; i < WideInt::kLimbs; i++) n.limb[i] = ~a.limb[i];
  return n + wide_from(1);
}

inline WideInt operator-(const WideInt& a, const WideInt& b) { return a + -b; }

// The product modulo 2^320, which is the product itself while it fits.
inline WideInt operator*(const WideInt& a, const WideInt& b) {
  WideInt p = wide_from(0);
  for (int i = 0; i < WideInt::kLimbs; i++) {
    unsigned __int128 carry = 0;
    for (int j = 0; i + j < WideInt::kLimbs; j++) {
      carry += (unsigned __int128)a.limb[i] * b.limb[j] + p.limb[i + j];
      p.limb[i + j] = std::uint64_t(carry);
      carry >>= 64;
    }
  }
  return p;
}

// a < b with both read as unsigned.
inline bool wide_below_unsigned(const WideInt& a, const WideInt& b) {
  for (int i = WideInt::kLimbs - 1; i >= 0; i--)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
  return false;
}

inline bool operator<(const WideInt& a, const WideInt& b) {
  if (wide_negative(a) != wide_negative(b)) return wide_negative(a);
  return wide_below_unsigned(a, b);
}

inline bool operator==(const WideInt& a, const WideInt& b) {
  for (int i = 0; i < WideInt::kLimbs; i++)
    if (a.limb[i] != b.limb[i]) return false;
  return true;
}

inline WideInt wide_shifted_left(const WideInt& a, int bits) {
  WideInt s = wide_from(0);
  const int limbs = bits / 64, rest = bits % 64;
  for (int i = WideInt::kLimbs - 1; i >= limbs; i--) {
    s.limb[i] = a.limb[i - limbs] << rest;
    if (rest && i - limbs - 1 >= 0) s.limb[i] |= a.limb[i - limbs - 1] >> (64 - rest);
  }
  return s;
}

// Quotient and remainder of x >= 0 by d > 0.
inline void wide_divide(const WideInt& x, const WideInt& d, WideInt* quotient, WideInt* remainder) {
  bool narrow = true;  // both within 128 bits: the machine's division
  for (int i = 2; i < WideInt::kLimbs; i++) narrow = narrow && x.limb[i] == 0 && d.limb[i] == 0;
  if (narrow) {
    const unsigned __int128 nx = (unsigned __int128)x.limb[1] << 64 | x.limb[0];
    const unsigned __int128 nd = (unsigned __int128)d.limb[1] << 64 | d.limb[0];
    const unsigned __int128 q = nx / nd, r = nx % nd;
    *quotient = wide_from(0);
    *remainder = wide_from(0);
    quotient->limb[0] = std::uint64_t(q), quotient->limb[1] = std::uint64_t(q >> 64);
    remainder->limb[0] = std::uint64_t(r), remainder->limb[1] = std::uint64_t(r >> 64);
    return;
  }
  // Bit by bit from x's highest non-zero limb; r < d before each shift, so r stays below 2^320.
  int top = WideInt::kLimbs - 1;
  while (top > 0 && x.limb[top] == 0) top--;
  WideInt q = wide_from(0), r = wide_from(0);
  for (int bit = top * 64 + 63; bit >= 0; bit--) {
    r = wide_shifted_left(r, 1);
    r.limb[0] |= x.limb[bit / 64] >> (bit % 64) & 1;
    if (!wide_below_unsigned(r, d)) {
      r = r - d;
      q.limb[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
  }
  *quotient = q;
  *remainder = r;
}

// The integer part of a finite float, truncated toward zero.
inline WideInt wide_truncated(float v) {
  const float magnitude = std::fabs(v);
  if (magnitude < 4611686018427387904.0f) return wide_from((long long)v);  // below 2^62
  // From 2^24 on a float is an integer: its 24-bit significand shifted into place.
  int exponent;
  const float fraction = std::frexp(magnitude, &exponent);
  const WideInt w = wide_shifted_left(wide_from((long long)std::ldexp(fraction, 24)), exponent - 24);
  return v < 0 ? -w : w;
}

// Quotient and remainder truncated toward zero, as for the built-in integers; d != 0.
inline WideInt operator/(const WideInt& x, const WideInt& d) {
  const bool negative = wide_negative(x) != wide_negative(d);
  WideInt q, r;
  wide_divide(wide_negative(x) ? -x : x, wide_negative(d) ? -d : d, &q, &r);
  return negative ? -q : q;
}

inline WideInt operator%(const WideInt& x, const WideInt& d) { return x - x / d * d; }

// The checked narrowing, for WideInt and the built-in integers alike: the value as a long
// long when its magnitude is below 2^62, which leaves room to step it without overflow;
// false otherwise. (A cast to long long is the unchecked one.)
template <typename Int>
bool narrow_checked(const Int& v, long long* out) {
  const Int limit(4611686018427387904LL);
  if (!(v < limit) || !(-limit < v)) return false;
  *out = (long long)v;
  return true;
}

inline bool wide_to_small(const WideInt& a, long long* out) { return narrow_checked(a, out); }
