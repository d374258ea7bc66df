// The matrix rules written the plainest way, one float operation at a time, for tests
// that hold the library's faster routines to the same bits.
#pragma once

#include <random>
#include <vector>

namespace plain {

using Block = std::vector<float>;

// c (ra x cb) = a (ra x ca) times b (ca x cb): each element a float sum from +0, k ascending.
inline Block mul(const Block& a, int ra, int ca, const Block& b, int cb) {
  Block c(size_t(ra * cb));
  for (int i = 0; i < ra; i++)
    for (int j = 0; j < cb; j++) {
      float sum = 0.0f;
      for (int k = 0; k < ca; k++) {
        const float product = a[size_t(i * ca + k)] * b[size_t(k * cb + j)];
        sum = sum + product;
      }
      c[size_t(i * cb + j)] = sum;
    }
  return c;
}

// c (ra x rb) = a (ra x ca) times the transpose of b (rb x ca).
inline Block mul_transposed(const Block& a, int ra, int ca, const Block& b, int rb) {
  Block c(size_t(ra * rb));
  for (int i = 0; i < ra; i++)
    for (int j = 0; j < rb; j++) {
      float sum = 0.0f;
      for (int k = 0; k < ca; k++) {
        const float product = a[size_t(i * ca + k)] * b[size_t(j * ca + k)];
        sum = sum + product;
      }
      c[size_t(i * rb + j)] = sum;
    }
  return c;
}

// Gauss-Jordan with the first non-zero pivot; the status as mat_invert gives it.
inline int invert(const Block& a, int n, Block& inv) {
  Block w = a;
  inv.assign(size_t(n * n), 0.0f);
  for (int i = 0; i < n; i++) inv[size_t(i * n + i)] = 1.0f;
  auto at = [n](Block& m, int r, int c) -> float& { return m[size_t(r * n + c)]; };
  auto subtract = [&](Block& m, int row, int from_row, float f, int from) {
    for (int j = from; j < n; j++) {
      const float product = f * at(m, from_row, j);
      at(m, row, j) = at(m, row, j) - product;
    }
  };
  for (int i = 0; i < n; i++) {
    int p = i;
    while (p < n && at(w, p, i) == 0.0f) p++;
    if (p == n) return 3;
    if (p != i)
      for (int j = 0; j < n; j++) {
        std::swap(at(w, i, j), at(w, p, j));
        std::swap(at(inv, i, j), at(inv, p, j));
      }
    const float s = 1.0f / at(w, i, i);
    at(w, i, i) = 1.0f;
    for (int j = i + 1; j < n; j++) at(w, i, j) = s * at(w, i, j);
    for (int j = 0; j < n; j++) at(inv, i, j) = s * at(inv, i, j);
    for (int k = i + 1; k < n; k++) {
      const float f = at(w, k, i);
      at(w, k, i) = 0.0f;
      subtract(w, k, i, f, i + 1);
      subtract(inv, k, i, f, 0);
    }
  }
  for (int b = n - 1; b >= 1; b--)
    for (int j = b - 1; j >= 0; j--) {
      const float f = at(w, j, b);
      at(w, j, b) = 0.0f;
      subtract(w, j, b, f, b + 1);
      subtract(inv, j, b, f, 0);
    }
  return 0;
}

// Random elements that are mostly zeros of either sign, with the values that decide
// whether a zero may be skipped: infinities, NaN, tiny and huge magnitudes.
inline float awkward_value(std::mt19937& random, bool specials) {
  const float inf = __builtin_huge_valf();
  const unsigned pick = random() % 20;
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  if (pick < 8) return pick % 2 ? -0.0f : 0.0f;
  if (specials && pick == 8) {
    const float special[] = {inf, -inf, __builtin_nanf(""), 1e-39f, -3e38f};
    return special[random() % 5];
  }
  if (pick == 9) return 1e30f * value(random);
  return value(random);
}

}  // namespace plain
