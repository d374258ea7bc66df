/*
 * Checks a signed integer of several 64-bit limbs, lowest limb first and negative values in two's
 * complement. Where operands and results fit 128 bits, the compiler's own __int128 serves as the
 * reference, with from_128, low_128 and fits_128 converting between the two forms. Beyond that
 * range the tests rely on identities, such as quotient times divisor plus remainder giving the
 * dividend, or on values built from shifts. The random generators have fixed seeds, so a failing
 * round comes back on the next run.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "core/wide_int.h"

namespace {

using i128 = __int128;

// Drops every limb above the second, so the result equals the value only when fits_128 holds.
i128 low_128(const WideInt& w) { return i128((unsigned __int128)w.limb[1] << 64 | w.limb[0]); }

// A value whose 320 bits are all the sign extension of its low 128 bits.
bool fits_128(const WideInt& w) {
  // Bit 127 is the sign of the low half, and every higher limb must repeat it. 2^127 fails: its
  // bit 127 is set but the limbs above are 0.
  const std::uint64_t fill = w.limb[1] >> 63 ? ~std::uint64_t(0) : 0;
  for (int i = 2; i < WideInt::kLimbs; i++)
    if (w.limb[i] != fill) return false;
  return true;
}

WideInt from_128(i128 v) {
  // Starting from -1 or 0 sets the upper limbs to the sign extension; the next two lines then
  // replace only the low 128 bits.
  WideInt w = wide_from(v < 0 ? -1 : 0);
  w.limb[0] = std::uint64_t(v);
  w.limb[1] = std::uint64_t((unsigned __int128)v >> 64);
  return w;
}

TEST(WideInt, ArithmeticOnValuesWithin128BitsIsTheMachines) {
  std::mt19937_64 random(3);
  for (int round = 0; round < 20000; round++) {
    // Magnitudes of every size below 2^62, either sign, so that products fit 128 bits.
    const int bits_a = 1 + int(random() % 62), bits_b = 1 + int(random() % 62);
    long long a = (long long)(random() >> (64 - bits_a)), b = (long long)(random() >> (64 - bits_b));
    if (random() % 2) a = -a;
    if (random() % 2) b = -b;
    const WideInt wa = wide_from(a), wb = wide_from(b);
    SCOPED_TRACE(testing::Message() << a << ", " << b);
    EXPECT_TRUE(wa + wb == from_128(i128(a) + b));
    EXPECT_TRUE(wa - wb == from_128(i128(a) - b));
    EXPECT_TRUE(-wa == from_128(-i128(a)));
    EXPECT_TRUE(wa * wb == from_128(i128(a) * b));
    EXPECT_EQ(wa < wb, a < b);
    EXPECT_EQ(wa == wb, a == b);
    EXPECT_EQ(wide_negative(wa), a < 0);
    long long back = 0;
    EXPECT_TRUE(wide_to_small(wa, &back));
    EXPECT_EQ(back, a);
    if (b != 0) {
      // The division is tried on magnitudes, with a dividend chosen to leave a remainder in
      // general. For b = -10 the dividend is 10 |a| + 12345, so the quotient is |a| + 1234 and the
      // remainder 5.
      const unsigned __int128 x = (unsigned __int128)(a < 0 ? -i128(a) : a) * (b < 0 ? -i128(b) : b) + 12345;
      const i128 d = b < 0 ? -i128(b) : b;
      WideInt q, r;
      wide_divide(from_128(i128(x)), from_128(d), &q, &r);
      EXPECT_TRUE(q == from_128(i128(x / d)));
      EXPECT_TRUE(r == from_128(i128(x % d)));
    }
  }
}

TEST(WideInt, DivisionOfWideValuesRebuildsTheDividend) {
  // Dividends up to 2^300 by divisors of every size: x = q d + r with 0 <= r < d, and a
  // product divided by one factor gives the other exactly.
  std::mt19937_64 random(4);
  for (int round = 0; round < 3000; round++) {
    WideInt x = wide_from(0), d = wide_from(0), f = wide_from(0);
    for (int i = 0; i < 5; i++) x.limb[i] = random();
    // Leaves 44 bits in the limb that starts at bit 256, hence the bound of 2^300 and a dividend
    // that is not negative.
    x.limb[4] >>= 20;
    const int d_limbs = 1 + int(random() % 3);
    for (int i = 0; i < d_limbs; i++) d.limb[i] = random();
    d.limb[d_limbs - 1] >>= random() % 63;
    if (d == wide_from(0)) d = wide_from(7);
    for (int i = 0; i < 2; i++) f.limb[i] = random();
    // Keeps f below 2^127. With d below 2^192 the product f * d stays under 2^319, so it neither
    // overflows nor reaches the sign bit.
    f.limb[1] >>= 1;
    WideInt q, r;
    wide_divide(x, d, &q, &r);
    EXPECT_TRUE(q * d + r == x) << round;
    EXPECT_FALSE(wide_negative(r)) << round;
    // The rebuilt dividend alone would also accept q = 0 and r = x; the bounds on r are what make
    // the quotient unique.
    EXPECT_TRUE(r < d) << round;
    wide_divide(f * d, d, &q, &r);
    EXPECT_TRUE(q == f) << round;
    EXPECT_TRUE(r == wide_from(0)) << round;
  }
}

TEST(WideInt, WideProductsAndComparisons) {
  // (2^128 - 1)^2 = 2^256 - 2^129 + 1.
  const WideInt one = wide_from(1);
  const WideInt m = wide_shifted_left(one, 128) - one;
  EXPECT_TRUE(m * m == wide_shifted_left(one, 256) - wide_shifted_left(one, 129) + one);
  // The minus binds before the product, so the left side multiplies a negative by a positive value
  // while the right side negates a finished product.
  EXPECT_TRUE(-m * m == -(m * m));
  EXPECT_TRUE(-m < m);
  EXPECT_TRUE(m < m * m);
  EXPECT_TRUE(-(m * m) < -m);
  // The low 128 bits of m are all ones, which would read as -1 in a signed 128-bit integer, while
  // its upper limbs are 0.
  EXPECT_FALSE(fits_128(m));
  long long v;
  EXPECT_FALSE(wide_to_small(m, &v));
  // The accepted range is narrower than long long and symmetric: magnitudes up to 2^62 - 1 pass,
  // and 2^62 is refused with either sign.
  EXPECT_FALSE(wide_to_small(wide_from(4611686018427387904LL), &v));  // 2^62
  EXPECT_FALSE(wide_to_small(-wide_from(4611686018427387904LL), &v));
  EXPECT_TRUE(wide_to_small(wide_from(4611686018427387903LL), &v));
}

TEST(WideInt, TruncatedFloatsTable) {
  const WideInt one = wide_from(1);
  const WideInt top = wide_shifted_left(wide_from((1 << 24) - 1), 104);  // the largest float
  struct {
    float v;
    WideInt expected;
  } cases[] = {
      {0.0f, wide_from(0)},
      {-0.5f, wide_from(0)},
      {2.9f, wide_from(2)},
      {-2.9f, wide_from(-2)},
      {16777217.0f, wide_from(16777216)},  // rounds to 2^24 as a float
      {4611686018427387904.0f, wide_shifted_left(one, 62)},
      {-9.2233720e18f, -wide_shifted_left(one, 63)},
      {1e30f, wide_shifted_left(wide_from(13234890), 76)},
      {FLT_MAX, top},
      {-FLT_MAX, -top},
  };
  // Fractions are cut toward zero for both signs, so -2.9 gives -2. A large float is already an
  // integer, its 24-bit significand shifted left: 1e30f is 13234890 * 2^76.
  for (const auto& c : cases) EXPECT_TRUE(wide_truncated(c.v) == c.expected) << c.v;

  // Below 2^126 the machine converts to 128 bits: the same integers.
  std::mt19937 random(6);
  for (int round = 0; round < 5000; round++) {
    // The exponent is at most 126, so the magnitude does not exceed 2^126 and the conversion to
    // i128 below is defined.
    const float v = std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(random), int(random() % 127));
    const WideInt w = wide_truncated(v);
    // Stops here on failure, because low_128 would hide wrong upper limbs.
    ASSERT_TRUE(fits_128(w)) << v;
    EXPECT_EQ(low_128(w), i128(v)) << v;
  }
}

TEST(WideInt, QuotientAndRemainderTruncateLikeTheBuiltIns) {
  // Within 128 bits against the machine, both signs; beyond it x = (x / d) d + x % d with
  // |x % d| < |d| and the remainder taking the dividend's sign.
  std::mt19937_64 random(7);
  for (int round = 0; round < 20000; round++) {
    const int bits_x = 1 + int(random() % 126), bits_d = 1 + int(random() % 120);
    // The shift acts on the signed value and so keeps its sign. It is at least 1, which leaves a
    // magnitude of at most 2^126, and the negation below cannot overflow.
    i128 x = i128((unsigned __int128)random() << 64 | random()) >> (127 - bits_x);
    i128 d = i128((unsigned __int128)random() << 64 | random()) >> (127 - bits_d);
    if (d == 0) d = 3;
    if (random() % 2) x = -x;
    if (random() % 2) d = -d;
    SCOPED_TRACE(testing::Message() << round);
    EXPECT_TRUE(from_128(x) / from_128(d) == from_128(x / d));
    EXPECT_TRUE(from_128(x) % from_128(d) == from_128(x % d));
  }
  for (int round = 0; round < 2000; round++) {
    WideInt x(0), d(0);
    for (int i = 0; i < 5; i++) x.limb[i] = random();
    x.limb[4] >>= 2;  // below 2^318 in magnitude after a change of sign
    for (int i = 0; i < 3; i++) d.limb[i] = random();
    d.limb[2] >>= random() % 64;
    if (random() % 2) x = -x;
    if (random() % 2) d = -d;
    // Zero is replaced after the sign change, so the divisor is nonzero whatever was drawn.
    if (d == WideInt(0)) d = WideInt(-5);
    const WideInt q = x / d, r = x % d;
    EXPECT_TRUE(q * d + r == x) << round;
    const WideInt abs_r = wide_negative(r) ? -r : r, abs_d = wide_negative(d) ? -d : d;
    EXPECT_TRUE(abs_r < abs_d) << round;
    // A zero remainder has no sign to compare: -6 by 3 leaves 0 though the dividend is negative,
    // while -7 by 2 gives -3 and leaves -1.
    EXPECT_TRUE(r == WideInt(0) || wide_negative(r) == wide_negative(x)) << round;
  }
}

TEST(WideInt, NarrowingChecksOnlyWhenAskedTo) {
  const long long limit = 4611686018427387904LL;  // 2^62
  const WideInt one(1);
  struct {
    WideInt v;
    bool fits;
    long long value;
  } cases[] = {
      {WideInt(0), true, 0},
      {WideInt(-7), true, -7},
      {WideInt(limit - 1), true, limit - 1},
      {-WideInt(limit - 1), true, -(limit - 1)},
      {WideInt(limit), false, 0},
      {-WideInt(limit), false, 0},
      {wide_shifted_left(one, 200) + WideInt(5), false, 0},
      {-wide_shifted_left(one, 200), false, 0},
  };
  for (const auto& c : cases) {
    // 99 is no expected value in the table, so finding it afterwards shows that the output was not
    // written.
    long long out = 99;
    EXPECT_EQ(narrow_checked(c.v, &out), c.fits);
    EXPECT_EQ(out, c.fits ? c.value : 99);  // nothing written when it does not fit
    i128 low = 0;
    // The 128-bit overload can be tried only on values that have such a form; the two cases near
    // 2^200 skip it.
    if (fits_128(c.v)) {
      low = low_128(c.v);
      long long built_in = 99;
      EXPECT_EQ(narrow_checked(low, &built_in), c.fits);  // the same rule for the built-ins
      EXPECT_EQ(built_in, c.fits ? c.value : 99);
    }
  }
  // The cast keeps the low 64 bits, as for a built-in integer.
  EXPECT_EQ((long long)(wide_shifted_left(one, 200) + WideInt(5)), 5);
  // The low limb of -3 is 2^64 - 3, which reads as -3 again in a signed 64-bit integer.
  EXPECT_EQ((long long)WideInt(-3), -3);
}

}  // namespace
