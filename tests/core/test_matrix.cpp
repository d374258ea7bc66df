/*
 * Pins down the results and status codes of the float matrix and vector routines, and of two 3 x 3
 * double ones, on row-major arrays. Small blocks worked out by hand settle the argument order, the
 * order of the checks and what a failed call leaves behind. Random blocks then go through both the
 * routines and the plain:: reference loops, and the results must agree exactly, in two of the
 * tests down to the sign of a zero. The generators have fixed seeds, so a failing round comes back
 * on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/matrix.h"
#include "plain_matrix.h"
#include "tests/float_bits.h"

namespace {

using float_bits::bits_of;

using Block = std::vector<float>;

// A null pointer wins over a bad size: the fourth case pairs a null b with 0 rows and -1 columns
// and still expects MAT_NULL.
TEST(Matrix, MulChecksPointersBeforeSizes) {
  const Block a = {1, 2, 3, 4, 5, 6};  // 2 x 3
  const Block b = {1, 0, 0, 1, 1, 1};  // 3 x 2
  struct Case { const float* a; int ra, ca; const float* b; int rb, cb; int status; };
  const Case cases[] = {
      {a.data(), 2, 3, b.data(), 3, 2, MAT_OK},
      {a.data(), 2, 3, b.data(), 2, 3, MAT_BAD_SIZE},  // inner sizes differ
      {a.data(), 2, 3, nullptr, 3, 2, MAT_NULL},
      {a.data(), 2, 3, nullptr, 0, -1, MAT_NULL},
      {a.data(), 0, 3, b.data(), 3, 2, MAT_BAD_SIZE},
      {a.data(), 2, 3, b.data(), 3, 0, MAT_BAD_SIZE},
  };
  for (const Case& c : cases) {
    // The -7 fill makes any write by a refused call visible. In the good case the first element is
    // 1*1 + 2*0 + 3*1 = 4.
    Block out(4, -7.0f);
    EXPECT_EQ(mat_mul(c.a, c.ra, c.ca, c.b, c.rb, c.cb, out.data()), c.status);
    if (c.status == MAT_OK) EXPECT_EQ(out, (Block{4, 5, 10, 11}));
    else EXPECT_EQ(out, Block(4, -7.0f)) << "a failed product writes nothing";
  }
  Block out(4);
  EXPECT_EQ(mat_mul(a.data(), 2, 3, b.data(), 3, 2, nullptr), MAT_NULL);
}

TEST(Matrix, MulVecAndTransposedProducts) {
  const Block a = {1, 2, 3, 4, 5, 6};  // 3 x 2
  const Block x = {10, 1};
  // One element longer than the three rows of a, so the trailing -1 shows that the product stops
  // after the last row.
  Block y(4, -1.0f);
  EXPECT_EQ(mat_mul_vec(a.data(), x.data(), y.data(), 3, 2), MAT_OK);
  EXPECT_EQ(y, (Block{12, 34, 56, -1}));

  // a (3 x 2) times b^T, b 2 x 2: c is 3 x 2.
  const Block b = {1, 1, 0, 2};
  Block c(6);
  EXPECT_EQ(mat_mul_transposed(a.data(), 3, 2, b.data(), 2, 2, c.data()), MAT_OK);
  EXPECT_EQ(c, (Block{3, 4, 7, 8, 11, 12}));

  // These two routines take the column count before the row count: a is 3 x 2 here but is passed
  // as 2, 3. The first gives the 3 x 3 a * a^T, the second the 2 x 2 a^T * a, whose first element
  // is 1 + 9 + 25 = 35.
  Block aat(9), ata(4);
  EXPECT_EQ(mat_mul_self_transposed(a.data(), 2, 3, aat.data()), MAT_OK);
  EXPECT_EQ(aat, (Block{5, 11, 17, 11, 25, 39, 17, 39, 61}));
  EXPECT_EQ(mat_transposed_mul_self(a.data(), 2, 3, ata.data()), MAT_OK);
  EXPECT_EQ(ata, (Block{35, 44, 44, 56}));

  // Writing over the input would destroy factors that later sums still need, so an output equal to
  // the input is refused, with the same code as a null pointer.
  Block self = a;
  EXPECT_EQ(mat_mul_self_transposed(self.data(), 2, 3, self.data()), MAT_NULL);
  EXPECT_EQ(mat_transposed_mul_self(self.data(), 2, 3, self.data()), MAT_NULL);
  EXPECT_EQ(mat_mul_self_transposed(a.data(), 0, 3, aat.data()), MAT_BAD_SIZE);
  EXPECT_EQ(mat_transposed_mul_self(nullptr, 2, 3, ata.data()), MAT_NULL);
}

TEST(Matrix, ProductsSumInOrderBitForBit) {
  // Each element is the float sum from 0 over k ascending; any other order or a double
  // accumulator changes the last bits of these random values.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  for (int round = 0; round < 200; round++) {
    const int ra = 1 + int(random() % 17), ca = 1 + int(random() % 17), cb = 1 + int(random() % 17);
    Block a(size_t(ra * ca)), b(size_t(ca * cb)), bt(size_t(cb * ca));
    for (float& v : a) v = value(random);
    for (float& v : b) v = value(random);
    // bt is b transposed, so mat_mul_transposed(a, bt) has to give the same product as mat_mul(a,
    // b), and one expected block serves both.
    for (int k = 0; k < ca; k++)
      for (int j = 0; j < cb; j++) bt[size_t(j * ca + k)] = b[size_t(k * cb + j)];
    const Block expected = plain::mul(a, ra, ca, b, cb);
    Block product(size_t(ra * cb)), transposed(size_t(ra * cb));
    ASSERT_EQ(mat_mul(a.data(), ra, ca, b.data(), ca, cb, product.data()), MAT_OK);
    mat_mul_transposed(a.data(), ra, ca, bt.data(), cb, ca, transposed.data());
    EXPECT_EQ(product, expected) << ra << "x" << ca << "x" << cb;
    EXPECT_EQ(transposed, expected) << ra << "x" << ca << "x" << cb;
  }
}

TEST(Matrix, ProductsWithZerosAndSpecialValuesKeepTheBitsOfTheFullSums) {
  // Mostly-zero factors take a shorter road; zeros of either sign, infinities and NaN on
  // either side must still give the bits of the plain sums, -0 and NaN included.
  std::mt19937 random(11);
  for (int round = 0; round < 600; round++) {
    const int ra = 1 + int(random() % 17), ca = 1 + int(random() % 17), cb = 1 + int(random() % 17);
    // The two conditions run through all four combinations: round 0 has specials in b only, round
    // 1 in a only, round 2 in neither, round 3 in both.
    const bool a_specials = round % 2 == 1, b_specials = round % 3 == 0;
    Block a(size_t(ra * ca)), b(size_t(ca * cb)), bt(size_t(cb * ca));
    for (float& v : a) v = plain::awkward_value(random, a_specials);
    for (float& v : b) v = plain::awkward_value(random, b_specials);
    for (int k = 0; k < ca; k++)
      for (int j = 0; j < cb; j++) bt[size_t(j * ca + k)] = b[size_t(k * cb + j)];
    // Bits are compared because == on floats would fail for equal NaNs and would let -0 pass for
    // +0.
    const auto expected = bits_of(plain::mul(a, ra, ca, b, cb));
    Block product(size_t(ra * cb)), transposed(size_t(ra * cb)), column(static_cast<size_t>(ra));
    ASSERT_EQ(mat_mul(a.data(), ra, ca, b.data(), ca, cb, product.data()), MAT_OK);
    mat_mul_transposed(a.data(), ra, ca, bt.data(), cb, ca, transposed.data());
    // The vector is the first ca elements of b, which holds ca * cb of them. The matching
    // reference is a product with a one-column matrix.
    ASSERT_EQ(mat_mul_vec(a.data(), b.data(), column.data(), ra, ca), MAT_OK);
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << ra << "x" << ca << "x" << cb);
    EXPECT_EQ(bits_of(product), expected);
    EXPECT_EQ(bits_of(transposed), expected);
    EXPECT_EQ(bits_of(column), bits_of(plain::mul(a, ra, ca, Block(b.begin(), b.begin() + ca), 1)));
  }
}

TEST(Matrix, InvertKeepsTheBitsOfTheEliminationForDiagonalAndGeneralMatrices) {
  // Diagonal matrices take a shorter road when their off-diagonal elements are +0 and
  // their pivots positive; every other sign, zero, tiny, huge or non-finite element must
  // give what the elimination gives.
  std::mt19937 random(5);
  const float inf = std::numeric_limits<float>::infinity();
  // The values sit at the edges of 1 / pivot in float: 1 / 1e-39 overflows to infinity, 1 / 3e-39
  // is about 3.3e38 and still finite, and 1 / 3e38 falls into the subnormal range.
  const float pivots[] = {2000010.0f, 15.7f, 1.0f, -4.0f, 0.0f, -0.0f, 1e-39f, 3e-39f, 3e38f, inf,
                          std::numeric_limits<float>::quiet_NaN()};
  for (int round = 0; round < 800; round++) {
    const int n = 1 + int(random() % 9);
    Block a(size_t(n * n));
    // Three rounds out of four are diagonal. In those, about one off-diagonal element in 25 is -0
    // or 1e-30, which must send the matrix through the full elimination or give the same bits as
    // if it had.
    const bool diagonal = round % 4 != 3;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        float& v = a[size_t(i * n + j)];
        if (i == j) v = random() % 3 ? std::uniform_real_distribution<float>(0.5f, 3e6f)(random)
                                     : pivots[random() % 11];
        else if (diagonal) v = random() % 25 ? 0.0f : (random() % 2 ? -0.0f : 1e-30f);
        else v = plain::awkward_value(random, false);
      }
    Block expected;
    const int status = plain::invert(a, n, expected);
    // The output is compared whatever the status, so what a singular matrix leaves in inv is also
    // fixed by the reference, not just the result of a success.
    Block inv(size_t(n * n), -9.0f);
    SCOPED_TRACE(testing::Message() << "round " << round << ", n " << n);
    ASSERT_EQ(mat_invert(a.data(), n, inv.data()), status);
    EXPECT_EQ(bits_of(inv), bits_of(expected));
  }
}

// On a block that is not square the ones stop at the shorter side: 2 x 3 has them at indices 0 and
// 4, 3 x 2 at indices 0 and 3. The 9 fill shows that the zeros are written too.
TEST(Matrix, IdentityAndDiagonalOfNonSquareBlocks) {
  Block wide(6, 9.0f), tall(6, 9.0f), diag(4, 9.0f);
  mat_identity(wide.data(), 2, 3);
  mat_identity(tall.data(), 3, 2);
  mat_fill_diagonal(diag.data(), 2, 2, 2.5f);
  EXPECT_EQ(wide, (Block{1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(tall, (Block{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(diag, (Block{2.5f, 0, 0, 2.5f}));
}

TEST(Matrix, ElementWiseRoutinesWorkInPlace) {
  Block a = {1, 2, 3, 4};
  const Block b = {10, 20, 30, 40};
  EXPECT_EQ(mat_add(a.data(), b.data(), a.data(), 2, 2), MAT_OK);
  EXPECT_EQ(a, (Block{11, 22, 33, 44}));
  EXPECT_EQ(mat_sub(a.data(), b.data(), a.data(), 2, 2), MAT_OK);
  EXPECT_EQ(a, (Block{1, 2, 3, 4}));
  EXPECT_EQ(mat_scale(a.data(), a.data(), 2, 2, 2.0f), MAT_OK);
  EXPECT_EQ(a, (Block{2, 4, 6, 8}));
  // The lengths differ on purpose, to show that only the given count is touched: {2, 4, 6, 8}
  // becomes {12, 24, 6, 8}, then {2, 24, 6, 8}, and halving all four gives {1, 12, 3, 4}.
  vec_add(a.data(), b.data(), a.data(), 2);
  vec_sub(a.data(), b.data(), a.data(), 1);
  vec_scale(a.data(), a.data(), 4, 0.5f);
  EXPECT_EQ(a, (Block{1, 12, 3, 4}));

  // Again null comes before size, here with 0 x 0. The last check of the test shows that none of
  // these refused calls changed a.
  EXPECT_EQ(mat_add(nullptr, b.data(), a.data(), 0, 0), MAT_NULL);
  EXPECT_EQ(mat_sub(a.data(), b.data(), nullptr, 2, 2), MAT_NULL);
  EXPECT_EQ(mat_add(a.data(), b.data(), a.data(), 2, 0), MAT_BAD_SIZE);
  EXPECT_EQ(mat_scale(nullptr, a.data(), 2, 2, 1.0f), MAT_NULL);
  EXPECT_EQ(mat_scale(a.data(), a.data(), -1, 2, 1.0f), MAT_BAD_SIZE);
  EXPECT_EQ(a, (Block{1, 12, 3, 4}));
}

TEST(Matrix, DotSumsInFloatInOrder) {
  const Block a = {1e8f, 1.0f, -1e8f};
  const Block b = {1.0f, 1.0f, 1.0f};
  float out = -1.0f;
  // An empty dot product is a success that writes 0, replacing the -1.
  vec_dot(a.data(), b.data(), 0, &out);
  EXPECT_EQ(out, 0.0f);
  // In float, 1e8 + 1 is 1e8 again, so the 1 is lost; a double sum would keep it.
  vec_dot(a.data(), b.data(), 3, &out);
  EXPECT_EQ(out, 0.0f);
  vec_dot(a.data(), b.data(), 2, &out);
  EXPECT_EQ(out, 1e8f);
}

TEST(Matrix, CopiesAndTranspose) {
  const Block a = {1, 2, 3, 4, 5, 6};  // 2 x 3
  Block copy(6), vcopy(3), t(6);
  mat_copy(a.data(), 2, 3, copy.data());
  vec_copy(a.data(), 3, vcopy.data());
  EXPECT_EQ(copy, a);
  EXPECT_EQ(vcopy, (Block{1, 2, 3}));
  EXPECT_EQ(mat_transpose(a.data(), 2, 3, t.data()), MAT_OK);
  EXPECT_EQ(t, (Block{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(mat_transpose(a.data(), 2, 0, t.data()), MAT_BAD_SIZE);
  EXPECT_EQ(mat_transpose(a.data(), 2, 3, nullptr), MAT_NULL);
}

TEST(Matrix, Invert) {
  struct Case { Block a; int n; int status; Block inverse; };
  const Case cases[] = {
      {{0, 1, 1, 0}, 2, MAT_OK, {0, 1, 1, 0}},  // one row exchange, its own inverse
      {{2, 0, 0, 4}, 2, MAT_OK, {0.5f, 0, 0, 0.25f}},
      {{1, 2, 2, 4}, 2, MAT_SINGULAR, {}},
      {{0}, 1, MAT_SINGULAR, {}},
      {{4}, 1, MAT_OK, {0.25f}},
      // Needs an exchange at the second column too: rows (0 0 1), (1 0 0), (0 2 0).
      {{0, 0, 1, 1, 0, 0, 0, 2, 0}, 3, MAT_OK, {0, 1, 0, 0, 0, 0.5f, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    // The two singular cases list no inverse, so for them only the status and the untouched input
    // are checked.
    SCOPED_TRACE(c.a.size());
    const Block before = c.a;
    Block inv(c.a.size(), -3.0f);
    EXPECT_EQ(mat_invert(c.a.data(), c.n, inv.data()), c.status);
    EXPECT_EQ(c.a, before);
    if (c.status == MAT_OK) {
      EXPECT_EQ(inv, c.inverse);
    }
  }
}

// Swapping in the larger pivot would be more accurate, but it would change the result bits that
// this test holds fixed.
TEST(Matrix, InvertTakesTheFirstNonZeroPivotWhateverItsSize) {
  // A tiny first pivot is kept (no partial pivoting), so the result carries its rounding.
  const Block a = {1e-7f, 1, 1, 1};
  // With 1e-7 as pivot, w01 is about 1e7 and w11 about -1e7, so the 1 in the second row nearly
  // vanishes beside it. That rounding is what the exact comparison below looks for.
  Block inv(4);
  ASSERT_EQ(mat_invert(a.data(), 2, inv.data()), MAT_OK);
  // Reference: the same elimination steps in float, by hand.
  const float s0 = 1.0f / 1e-7f;
  // Row 0 is scaled by s0, then its multiple is taken from row 1, in the left half and the
  // identity half alike.
  const float w01 = s0 * 1.0f;
  const float inv00 = s0;
  const float w11 = 1.0f - 1.0f * w01;
  const float inv10 = 0.0f - 1.0f * inv00;
  // Row 1 is scaled to a unit pivot first, and only then used to clear column 1 of row 0.
  // Multiplying by the reciprocal instead of dividing also affects the last bits.
  const float s1 = 1.0f / w11;
  const float inv10n = s1 * inv10, inv11n = s1 * 1.0f;
  const float inv00b = inv00 - w01 * inv10n, inv01b = 0.0f - w01 * inv11n;
  EXPECT_EQ(inv, (Block{inv00b, inv01b, inv10n, inv11n}));
  // A NaN is a usable pivot, not a zero.
  const Block nan_pivot = {std::numeric_limits<float>::quiet_NaN(), 1, 1, 1};
  EXPECT_EQ(mat_invert(nan_pivot.data(), 2, inv.data()), MAT_OK);
}

TEST(Matrix, InvertGivesTheInverseOfAGeneralMatrix) {
  const Block a = {4, 1, 0, 2, 1, 3, 0, 1, 2, 0, 5, 1, 1, 1, 1, 6};
  Block inv(16), product(16), identity(16);
  ASSERT_EQ(mat_invert(a.data(), 4, inv.data()), MAT_OK);
  mat_mul(a.data(), 4, 4, inv.data(), 4, 4, product.data());
  mat_identity(identity.data(), 4, 4);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(product[size_t(i)], identity[size_t(i)], 1e-5f) << i;
}

// A singular matrix is not an error here: the status stays MAT_OK and the determinant is 0. Each
// row exchange flips the sign, which is why the two permutation matrices give -1.
TEST(Matrix, Determinant) {
  struct Case { Block a; int n; float det; };
  const Case cases[] = {
      {{0, 1, 1, 0}, 2, -1.0f},
      {{1, 2, 3, 4}, 2, -2.0f},
      {{1, 0, 2, 0}, 2, 0.0f},  // a zero column
      {{0, 5, 0, 7}, 2, 0.0f},
      {{2, 0, 0, 0, 3, 0, 0, 0, 4}, 3, 24.0f},
      {{0, 0, 1, 0, 1, 0, 1, 0, 0}, 3, -1.0f},
  };
  for (const Case& c : cases) {
    float out = 99.0f;
    EXPECT_EQ(mat_determinant(c.a.data(), c.n, &out), MAT_OK);
    EXPECT_EQ(out, c.det) << c.a[0] << " " << c.a[1];
  }
}

// The diagonal step is the row length plus one, so 3 reaches a[4] and gives 1 + 5 = 6. With the
// sizes swapped the step would be 3 and the sum 1 + 4 = 5.
TEST(Matrix, TraceTakesRowLengthFirst) {
  const Block a = {1, 2, 3, 4, 5, 6};  // 2 x 3: the diagonal is a[0] and a[4]
  float out = 0.0f;
  EXPECT_EQ(mat_trace(a.data(), 3, 2, &out), MAT_OK);
  EXPECT_EQ(out, 6.0f);
}

TEST(Matrix, ThreeByThreeDoubles) {
  const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // A permutation matrix: multiplying by it from the right moves the columns of a, so row (1, 2,
  // 3) becomes (3, 1, 2). Swapped factors would move rows instead.
  const double b[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  double t[9], p[9];
  mat3_transpose(a, t);
  const double expected_t[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
  for (int i = 0; i < 9; i++) EXPECT_EQ(t[i], expected_t[i]);
  mat3_mul(a, b, p);
  const double expected_p[9] = {3, 1, 2, 6, 4, 5, 9, 7, 8};
  for (int i = 0; i < 9; i++) EXPECT_EQ(p[i], expected_p[i]);
}

TEST(Matrix, Allocation) {
  float* m = mat_alloc(16, 16);
  float* v = vec_alloc(16);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(v, nullptr);
  // Index 255 is the last of 16 * 16 elements, so the write needs the whole block to be there.
  m[255] = 1.0f;
  v[15] = 1.0f;
  mat_free(m);
  vec_free(v);
}

}  // namespace
