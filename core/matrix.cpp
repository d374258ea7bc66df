#include "core/matrix.h"

#include <cstdlib>
#include <cstring>

// Every sum and product here is single precision: each float operation is rounded
// to float before the next one.

// Elements of a product computed side by side; 4 floats fill one vector register.
constexpr int kLanes = 4;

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

int mat_invert(const float* a, int n, float* inv) {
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
