#include "core/matrix.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every sum and product here is single precision: each float operation is rounded
// to float before the next one.

// Elements of a product computed side by side; 4 floats fill one vector register.
constexpr int kLanes = 4;

namespace {

// Four floats, or their bit patterns, in one vector register; each lane is its own float
// operation, rounded as the scalar one would be.
typedef float Floats4 __attribute__((vector_size(16)));
typedef std::uint32_t Bits4 __attribute__((vector_size(16)));
typedef std::int32_t Mask4 __attribute__((vector_size(16)));

// The zero skip keeps one bit per element of a row.
constexpr int kMaskBits = 64;

// Bit q set for each true lane q.
inline unsigned lane_bits(Mask4 set) {
#if defined(__SSE2__)
  return unsigned(_mm_movemask_ps(_mm_castsi128_ps(__m128i(set))));
#else
  return unsigned((set[0] & 1) | (set[1] & 2) | (set[2] & 4) | (set[3] & 8));
#endif
}

// Bit k of masks[i] is set when element k of row i (rows of cols elements, stride apart)
// is neither +0 nor -0; *nonzero counts those elements. False when an element is an
// infinity or a NaN.
bool nonzero_masks(const float* m, int rows, int cols, int stride, std::uint64_t* masks,
                   int* nonzero) {
  Mask4 bad = {0, 0, 0, 0}, count = {0, 0, 0, 0};
  int scalar_bad = 0, scalar_count = 0;
  for (int i = 0; i < rows; i++) {
    const float* row = m + i * stride;
    std::uint64_t mask = 0;
    int k = 0;
    for (; k + 4 <= cols; k += 4) {
      Bits4 bits;
      std::memcpy(&bits, row + k, sizeof bits);
      bad |= (bits & 0x7F800000u) == 0x7F800000u;
      const Mask4 set = (bits << 1) != 0u;  // a true lane is -1
      count -= set;
      mask |= std::uint64_t(lane_bits(set)) << k;
    }
    for (; k < cols; k++) {
      std::uint32_t bits;
      std::memcpy(&bits, &row[k], sizeof bits);
      scalar_bad |= (bits & 0x7F800000u) == 0x7F800000u;
      if (bits << 1 != 0u) {
        mask |= std::uint64_t(1) << k;
        scalar_count++;
      }
    }
    masks[i] = mask;
  }
  *nonzero = count[0] + count[1] + count[2] + count[3] + scalar_count;
  return (bad[0] | bad[1] | bad[2] | bad[3] | scalar_bad) == 0;
}

bool all_finite(const float* m, int count) {
  Mask4 bad = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    Bits4 bits;
    std::memcpy(&bits, m + i, sizeof bits);
    bad |= (bits & 0x7F800000u) == 0x7F800000u;
  }
  int scalar_bad = 0;
  for (; i < count; i++) {
    std::uint32_t bits;
    std::memcpy(&bits, &m[i], sizeof bits);
    scalar_bad |= (bits & 0x7F800000u) == 0x7F800000u;
  }
  return (bad[0] | bad[1] | bad[2] | bad[3] | scalar_bad) == 0;
}

// Why leaving out a term with a zero factor gives the same bits as the full sum when both
// factors are finite: the product is then +0 or -0. A running sum that starts at +0 is
// never -0 (in round-to-nearest x + y is -0 only when both are -0), and adding +0 or -0 to
// any sum other than -0 returns that sum unchanged, an infinity or NaN included. The
// other products are added in the same ascending order of k. A non-finite factor would
// turn a left-out zero into a NaN, or could put NaNs into both operands of one sum, whose
// result then depends on the operand order of the instruction: such blocks take the full
// sums, and so does an a with few zeros, for which the skip gains nothing.
bool worth_skipping(int nonzero, int count) { return 4 * (count - nonzero) >= count; }

// row[0 .. n-1] = +0 + f * source[0 .. n-1]: the first term of a sum that starts at +0.
void set_scaled(float* row, const float* source, float f, int n) {
  const Floats4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    Floats4 s;
    std::memcpy(&s, source + j, sizeof s);
    const Floats4 product = f * s;
    const Floats4 r = zero + product;
    std::memcpy(row + j, &r, sizeof r);
  }
  for (; j < n; j++) {
    const float product = f * source[j];
    row[j] = 0.0f + product;
  }
}

// row[0 .. n-1] += f * source[0 .. n-1], each product rounded to float first.
void add_scaled(float* row, const float* source, float f, int n) {
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    Floats4 r, s;
    std::memcpy(&r, row + j, sizeof r);
    std::memcpy(&s, source + j, sizeof s);
    const Floats4 product = f * s;
    r = r + product;
    std::memcpy(row + j, &r, sizeof r);
  }
  for (; j < n; j++) {
    const float product = f * source[j];
    row[j] = row[j] + product;
  }
}

// c (rows_a x n) = a (rows_a x cols_a) times b (cols_a x n), both finite, masks giving the
// non-zero elements of a: row i of c gathers a[i][k] times row k of b for the non-zero
// a[i][k], k ascending.
void masked_product(const float* a, int rows_a, int cols_a, const std::uint64_t* masks,
                    const float* b, int n, float* c) {
  for (int i = 0; i < rows_a; i++) {
    float* c_row = c + i * n;
    std::uint64_t m = masks[i];
    if (m == 0) {
      for (int j = 0; j < n; j++) c_row[j] = 0.0f;
      continue;
    }
    int k = __builtin_ctzll(m);
    set_scaled(c_row, b + k * n, a[i * cols_a + k], n);
    for (m &= m - 1; m != 0; m &= m - 1) {
      k = __builtin_ctzll(m);
      add_scaled(c_row, b + k * n, a[i * cols_a + k], n);
    }
  }
}

}  // namespace

float* mat_alloc(int rows, int cols) {
  return static_cast<float*>(std::malloc(sizeof(float) * size_t(rows) * size_t(cols)));
}
float* vec_alloc(int n) { return static_cast<float*>(std::malloc(sizeof(float) * size_t(n))); }
void mat_free(float* m) { std::free(m); }
void vec_free(float* v) { std::free(v); }

void mat_copy(const float* src, int rows, int cols, float* dst) {
  std::memcpy(dst, src, sizeof(float) * size_t(rows) * size_t(cols));
}
void vec_copy(const float* src, int n, float* dst) { std::memcpy(dst, src, sizeof(float) * size_t(n)); }

void mat_fill_diagonal(float* m, int rows, int cols, float value) {
  for (int i = 0; i < rows * cols; i++) m[i] = 0.0f;
  for (int i = 0; i < rows && i < cols; i++) m[i * cols + i] = value;
}

void mat_identity(float* m, int rows, int cols) { mat_fill_diagonal(m, rows, cols, 1.0f); }

void vec_dot(const float* a, const float* b, int n, float* out) {
  *out = 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; i++) {
    const float product = a[i] * b[i];
    sum = sum + product;
  }
  *out = sum;
}

void vec_scale(const float* src, float* dst, int n, float s) {
  for (int i = 0; i < n; i++) dst[i] = s * src[i];
}
void vec_sub(const float* a, const float* b, float* c, int n) {
  for (int i = 0; i < n; i++) c[i] = a[i] - b[i];
}
void vec_add(const float* a, const float* b, float* c, int n) {
  for (int i = 0; i < n; i++) c[i] = a[i] + b[i];
}

int mat_add(const float* a, const float* b, float* c, int rows, int cols) {
  if (!a || !b || !c) return MAT_NULL;
  if (rows <= 0 || cols <= 0) return MAT_BAD_SIZE;
  vec_add(a, b, c, rows * cols);
  return MAT_OK;
}

int mat_sub(const float* a, const float* b, float* c, int rows, int cols) {
  if (!a || !b || !c) return MAT_NULL;
  if (rows <= 0 || cols <= 0) return MAT_BAD_SIZE;
  vec_sub(a, b, c, rows * cols);
  return MAT_OK;
}

int mat_scale(const float* src, float* dst, int rows, int cols, float s) {
  if (!src || !dst) return MAT_NULL;
  if (rows <= 0 || cols <= 0) return MAT_BAD_SIZE;
  vec_scale(src, dst, rows * cols, s);
  return MAT_OK;
}

int mat_mul(const float* a, int rows_a, int cols_a, const float* b, int rows_b, int cols_b,
            float* c) {
  if (!a || !b || !c) return MAT_NULL;
  if (rows_a <= 0 || cols_a <= 0 || rows_b <= 0 || cols_b <= 0 || rows_b != cols_a)
    return MAT_BAD_SIZE;
  std::uint64_t masks[kMaskBits];
  int nonzero = 0;
  if (rows_a <= kMaskBits && cols_a <= kMaskBits &&
      nonzero_masks(a, rows_a, cols_a, cols_a, masks, &nonzero) &&
      worth_skipping(nonzero, rows_a * cols_a) && all_finite(b, rows_b * cols_b)) {
    masked_product(a, rows_a, cols_a, masks, b, cols_b, c);
    return MAT_OK;
  }
  for (int i = 0; i < rows_a; i++) {
    const float* a_row = a + i * cols_a;
    float* c_row = c + i * cols_b;
    int j = 0;
    // Four elements of c at a time, each still its own sum from 0 over k in ascending
    // order: the same bits, with the four sums in one vector register.
    for (; j + kLanes <= cols_b; j += kLanes) {
      float sum[kLanes] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int k = 0; k < cols_a; k++) {
        const float aik = a_row[k];
        const float* b_part = b + k * cols_b + j;
        for (int q = 0; q < kLanes; q++) {
          const float product = aik * b_part[q];
          sum[q] = sum[q] + product;
        }
      }
      for (int q = 0; q < kLanes; q++) c_row[j + q] = sum[q];
    }
    for (; j < cols_b; j++) {
      float sum = 0.0f;
      for (int k = 0; k < cols_a; k++) {
        const float product = a_row[k] * b[k * cols_b + j];
        sum = sum + product;
      }
      c_row[j] = sum;
    }
  }
  return MAT_OK;
}

int mat_mul_vec(const float* a, const float* x, float* y, int rows, int cols) {
  return mat_mul(a, rows, cols, x, cols, 1, y);
}

int mat_mul_transposed(const float* a, int rows_a, int cols_a, const float* b, int rows_b,
                       int cols_b, float* c) {
  std::uint64_t masks[kMaskBits], b_masks[kMaskBits];  // of b only its finiteness counts
  int nonzero = 0, b_nonzero = 0;
  if (rows_a > 0 && cols_a > 0 && rows_b > 0 && rows_a <= kMaskBits && cols_a <= kMaskBits &&
      rows_b <= kMaskBits && nonzero_masks(a, rows_a, cols_a, cols_a, masks, &nonzero) &&
      worth_skipping(nonzero, rows_a * cols_a) &&
      nonzero_masks(b, rows_b, cols_a, cols_b, b_masks, &b_nonzero)) {
    // As in mat_mul, on b turned into its transpose.
    float transposed[kMaskBits * kMaskBits];
    for (int j = 0; j < rows_b; j++)
      for (int k = 0; k < cols_a; k++) transposed[k * rows_b + j] = b[j * cols_b + k];
    masked_product(a, rows_a, cols_a, masks, transposed, rows_b, c);
    return MAT_OK;
  }
  for (int i = 0; i < rows_a; i++) {
    const float* a_row = a + i * cols_a;
    float* c_row = c + i * rows_b;
    int j = 0;
    // Four dot products at a time, each summed from 0 in ascending order as vec_dot does.
    for (; j + kLanes <= rows_b; j += kLanes) {
      float sum[kLanes] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int k = 0; k < cols_a; k++) {
        const float aik = a_row[k];
        for (int q = 0; q < kLanes; q++) {
          const float product = aik * b[(j + q) * cols_b + k];
          sum[q] = sum[q] + product;
        }
      }
      for (int q = 0; q < kLanes; q++) c_row[j + q] = sum[q];
    }
    for (; j < rows_b; j++) vec_dot(a_row, b + j * cols_b, cols_a, &c_row[j]);
  }
  return MAT_OK;
}

// row[from .. n-1] -= f * source[from .. n-1], each product rounded to float first.
static void subtract_scaled(float* row, const float* source, float f, int from, int n) {
  for (int j = from; j < n; j++) {
    const float product = f * source[j];
    row[j] = row[j] - product;
  }
}

static void swap_rows(float* m, int n, int i, int p) {
  for (int j = 0; j < n; j++) {
    const float t = m[i * n + j];
    m[i * n + j] = m[p * n + j];
    m[p * n + j] = t;
  }
}

// The elimination's result for a diagonal a whose off-diagonal elements are all +0 and
// whose pivots d are positive with a finite 1 / d: every multiplier f is then +0 and
// every element it multiplies is +0 or a positive finite value, so each subtraction takes
// away +0 and changes nothing, and row i of inv becomes (1 / d) times row i of the
// identity: 1 / d on the diagonal and +0 beside it. False, with inv untouched, for any
// other a.
static bool invert_positive_diagonal(const float* a, int n, float* inv) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      if (i == j) continue;
      std::uint32_t bits;
      std::memcpy(&bits, &a[i * n + j], sizeof bits);
      if (bits != 0) return false;
    }
  for (int i = 0; i < n; i++) {
    const float d = a[i * n + i];
    if (!(d > 0.0f)) return false;
    if (std::isinf(1.0f / d)) return false;
  }
  for (int i = 0; i < n * n; i++) inv[i] = 0.0f;
  for (int i = 0; i < n; i++) inv[i * n + i] = 1.0f / a[i * n + i];
  return true;
}

int mat_invert(const float* a, int n, float* inv) {
  if (n > 0 && invert_positive_diagonal(a, n, inv)) return MAT_OK;
  // The elimination works on a copy, so that a stays as it is.
  float* w = mat_alloc(n, n);
  mat_copy(a, n, n, w);
  mat_identity(inv, n, n);

  for (int i = 0; i < n; i++) {
    int p = i;
    // Exact test: a NaN counts as non-zero, and the size of the pivot plays no part.
    while (p < n && w[p * n + i] == 0.0f) p++;
    if (p == n) {
      mat_free(w);
      return MAT_SINGULAR;
    }
    if (p != i) {
      swap_rows(w, n, i, p);
      swap_rows(inv, n, i, p);
    }
    const float s = 1.0f / w[i * n + i];
    w[i * n + i] = 1.0f;
    for (int j = i + 1; j < n; j++) w[i * n + j] = s * w[i * n + j];
    for (int j = 0; j < n; j++) inv[i * n + j] = s * inv[i * n + j];
    for (int k = i + 1; k < n; k++) {
      const float f = w[k * n + i];
      w[k * n + i] = 0.0f;
      subtract_scaled(w + k * n, w + i * n, f, i + 1, n);
      subtract_scaled(inv + k * n, inv + i * n, f, 0, n);
    }
  }
  for (int b = n - 1; b >= 1; b--)
    for (int j = b - 1; j >= 0; j--) {
      const float f = w[j * n + b];
      w[j * n + b] = 0.0f;
      subtract_scaled(w + j * n, w + b * n, f, b + 1, n);
      subtract_scaled(inv + j * n, inv + b * n, f, 0, n);
    }
  mat_free(w);
  return MAT_OK;
}

int mat_mul_self_transposed(const float* a, int cols, int rows, float* c) {
  if (!a || !c || c == a) return MAT_NULL;
  if (rows <= 0 || cols <= 0) return MAT_BAD_SIZE;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j <= i; j++) {
      float d;
      vec_dot(a + j * cols, a + i * cols, cols, &d);
      c[i * rows + j] = d;
      c[j * rows + i] = d;
    }
  return MAT_OK;
}

int mat_transposed_mul_self(const float* a, int cols, int rows, float* c) {
  if (!a || !c || c == a) return MAT_NULL;
  if (rows <= 0 || cols <= 0) return MAT_BAD_SIZE;
  float* column = vec_alloc(rows);
  for (int s = 0; s < cols; s++) {
    for (int k = 0; k < rows; k++) column[k] = a[k * cols + s];
    for (int t = s; t < cols; t++) {
      float sum = 0.0f;
      for (int k = 0; k < rows; k++) {
        const float product = column[k] * a[k * cols + t];
        sum = sum + product;
      }
      c[s * cols + t] = sum;
    }
  }
  for (int s = 0; s < cols; s++)
    for (int t = 0; t < s; t++) c[s * cols + t] = c[t * cols + s];
  vec_free(column);
  return MAT_OK;
}

int mat_transpose(const float* src, int rows, int cols, float* dst) {
  if (!src || !dst) return MAT_NULL;
  if (rows <= 0 || cols <= 0) return MAT_BAD_SIZE;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) dst[j * rows + i] = src[i * cols + j];
  return MAT_OK;
}

int mat_determinant(const float* a, int n, float* out) {
  float* w = mat_alloc(n, n);
  mat_copy(a, n, n, w);
  int exchanges = 0;
  *out = 0.0f;
  for (int i = 0; i < n; i++) {
    if (w[i * n + i] == 0.0f) {
      int p = i + 1;
      while (p < n && w[p * n + i] == 0.0f) p++;
      if (p == n) {
        mat_free(w);
        return MAT_OK;
      }
      swap_rows(w, n, i, p);
      exchanges++;
    }
    const float s = 1.0f / w[i * n + i];
    for (int k = i + 1; k < n; k++) {
      // Column i below the pivot is left as it is: it is never read again.
      const float f = s * w[k * n + i];
      subtract_scaled(w + k * n, w + i * n, f, i + 1, n);
    }
  }
  float det = (exchanges % 2) ? -1.0f : 1.0f;
  for (int i = 0; i < n; i++) det = det * w[i * n + i];
  *out = det;
  mat_free(w);
  return MAT_OK;
}

int mat_trace(const float* a, int cols, int rows, float* out) {
  float sum = 0.0f;
  for (int i = 0; i < cols && i < rows; i++) sum = sum + a[i * cols + i];
  *out = sum;
  return MAT_OK;
}

void mat3_transpose(const double* src, double* dst) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) dst[i * 3 + j] = src[j * 3 + i];
}

void mat3_mul(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      out[i * 3 + j] = a[i * 3 + 0] * b[0 * 3 + j] + a[i * 3 + 1] * b[1 * 3 + j] + a[i * 3 + 2] * b[2 * 3 + j];
}
