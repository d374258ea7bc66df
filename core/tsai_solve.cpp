#include "core/tsai_solve.h"

#include <cmath>
#include <utility>

namespace {

// Absolute size below which a pivot or a whole row counts as zero.
constexpr double kTiny = 1e-10;

}  // namespace

int solve_linear(int n, double* m, double* b) {
  // Outside the block the stride allows there is nothing this routine could address.
  if (n < 1 || n > SOLVE_STRIDE) return SOLVE_SINGULAR;
  auto at = [m](int row, int col) -> double& { return m[SOLVE_STRIDE * row + col]; };

  for (int i = 0; i < n - 1; ++i) {
    // Scales are taken afresh from the part not yet eliminated, so the choice follows
    // the reduced matrix rather than the original one.
    double best = 0.0;
    int p = i;
    for (int k = i; k < n; ++k) {
      double s = 0.0;
      for (int l = i; l < n; ++l) {
        if (std::fabs(at(k, l)) > s) s = std::fabs(at(k, l));
      }
      if (s < kTiny) return SOLVE_SINGULAR;
      const double lead = std::fabs(at(k, i));
      if (best * s < lead && lead >= kTiny) {
        p = k;
        best = lead / s;
      }
    }
    if (std::fabs(at(p, i)) < kTiny) return SOLVE_NO_PIVOT;
    if (p != i) {
      for (int l = i; l < n; ++l) std::swap(at(p, l), at(i, l));
      std::swap(b[p], b[i]);
    }
    for (int k = i + 1; k < n; ++k) {
      const double factor = at(k, i) / at(i, i);
      // Column i below the pivot is left as it is: nothing reads it again.
      for (int l = i + 1; l < n; ++l) at(k, l) = at(k, l) - factor * at(i, l);
      b[k] = b[k] - factor * b[i];
    }
  }
  if (std::fabs(at(n - 1, n - 1)) <= kTiny) return SOLVE_SINGULAR;

  b[n - 1] = b[n - 1] / at(n - 1, n - 1);
  for (int k = n - 2; k >= 0; --k) {
    for (int l = k + 1; l < n; ++l) b[k] = b[k] - at(k, l) * b[l];
    b[k] = b[k] / at(k, k);
  }
  return SOLVE_OK;
}

int solve_least_squares(int rows, int k, const double (*a)[5], double* b) {
  if (k < 1 || k > 5) return 0;
  // Only the first k rows and columns are used; the block keeps the solver's stride.
  double normal[SOLVE_STRIDE * SOLVE_STRIDE];
  double rhs[5];
  for (int p = 0; p < k; ++p) {
    for (int r = 0; r < k; ++r) {
      double sum = 0.0;
      for (int q = 0; q < rows; ++q) sum = sum + a[q][r] * a[q][p];
      normal[SOLVE_STRIDE * p + r] = sum;
    }
  }
  for (int p = 0; p < k; ++p) {
    double sum = 0.0;
    for (int q = 0; q < rows; ++q) sum = sum + a[q][p] * b[q];
    rhs[p] = sum;
  }
  if (solve_linear(k, normal, rhs) != SOLVE_OK) return 0;
  for (int p = 0; p < k; ++p) b[p] = rhs[p];
  return 1;
}
