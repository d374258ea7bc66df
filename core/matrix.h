// Single-precision matrix and vector routines on plain row-major blocks of floats.
// Element (i, j) of an r x c matrix is at i * c + j; no block carries its size.
#pragma once

enum : int {
  MAT_OK = 0,
  MAT_NULL = 1,      // a required pointer is null (or the destination is the source)
  MAT_BAD_SIZE = 2,  // a size is <= 0, or the inner sizes of a product differ
  MAT_SINGULAR = 3,  // mat_invert found a column without a non-zero pivot
};

float* mat_alloc(int rows, int cols);
float* vec_alloc(int n);
void mat_free(float* m);
void vec_free(float* v);
void mat_copy(const float* src, int rows, int cols, float* dst);
void vec_copy(const float* src, int n, float* dst);
void mat_identity(float* m, int rows, int cols);
void mat_fill_diagonal(float* m, int rows, int cols, float value);

void vec_dot(const float* a, const float* b, int n, float* out);
void vec_scale(const float* src, float* dst, int n, float s);
void vec_sub(const float* a, const float* b, float* c, int n);
void vec_add(const float* a, const float* b, float* c, int n);
int mat_add(const float* a, const float* b, float* c, int rows, int cols);
int mat_sub(const float* a, const float* b, float* c, int rows, int cols);
int mat_scale(const float* src, float* dst, int rows, int cols, float s);

// Products write while they read: the destination must not overlap a source.
int mat_mul(const float* a, int rows_a, int cols_a, const float* b, int rows_b, int cols_b,
            float* c);
int mat_mul_vec(const float* a, const float* x, float* y, int rows, int cols);
// c (rows_a x rows_b) = a * b^T; cols_b is only b's row length. Always 0.
int mat_mul_transposed(const float* a, int rows_a, int cols_a, const float* b, int rows_b,
                       int cols_b, float* c);
// Gauss-Jordan elimination with row exchange; a is left unchanged. 0 or MAT_SINGULAR.
int mat_invert(const float* a, int n, float* inv);

// These take the row length (cols) before the number of rows.
int mat_mul_self_transposed(const float* a, int cols, int rows, float* c);
int mat_transposed_mul_self(const float* a, int cols, int rows, float* c);
int mat_trace(const float* a, int cols, int rows, float* out);

int mat_transpose(const float* src, int rows, int cols, float* dst);
int mat_determinant(const float* a, int n, float* out);

// 3 x 3 matrices of doubles, row-major.
void mat3_transpose(const double* src, double* dst);
void mat3_mul(const double* a, const double* b, double* out);
