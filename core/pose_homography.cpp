/*
 * Fits a plane homography to point pairs by linear least squares, then samples it on a regular
 * grid. The estimate fills a dense design matrix, reduces it to normal equations laid out in rows
 * of SOLVE_STRIDE, and has the solver replace the right side with the unknowns. The grid mapping
 * runs the estimate first and leaves its outputs untouched if that fails.
 */
#include "core/pose_homography.h"

#include "core/tsai_solve.h"

namespace {

constexpr int kMaxDesignRows = 3 * (HOMOGRAPHY_MAX_PAIRS - 1) + 3;

}  // namespace

int homography_estimate(double* H, int n, const double* x, const double* y, const double* u,
                        const double* v) {
  if (n < 1 || n > HOMOGRAPHY_MAX_PAIRS) return 0;
  const int p = n - 1;
  const int rows = 3 * p + 3;
  const int cols = p + 9;

  // Each pair q < p gets its own scale in column 9 + q; the last pair's scale is 1, which
  // moves its terms to the right side.
  static_assert(HOMOGRAPHY_MAX_PAIRS - 1 + 9 <= SOLVE_STRIDE, "unknowns must fit the solver");
  double a[kMaxDesignRows][SOLVE_STRIDE];
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) a[row][col] = 0.0;
  }
  for (int q = 0; q < p; ++q) {
    // Rows are grouped by equation: all u rows, then all v rows, then all w rows. With n = 4 (p =
    // 3), pair 0 takes rows 0, 4 and 8, and the last pair takes rows 3, 7 and 11.
    const int rows_of_q[3] = {q, p + 1 + q, 2 * p + 2 + q};
    const double target[3] = {u[q], v[q], 1.0};
    for (int e = 0; e < 3; ++e) {
      a[rows_of_q[e]][3 * e] = x[q];
      a[rows_of_q[e]][3 * e + 1] = y[q];
      a[rows_of_q[e]][3 * e + 2] = 1.0;
      // Each row says h · (x, y, 1) - scale * target = 0, which keeps the unknown scale linear.
      a[rows_of_q[e]][9 + q] = -target[e];
    }
  }
  const int rows_of_last[3] = {p, 2 * p + 1, 3 * p + 2};
  for (int e = 0; e < 3; ++e) {
    a[rows_of_last[e]][3 * e] = x[p];
    a[rows_of_last[e]][3 * e + 1] = y[p];
    a[rows_of_last[e]][3 * e + 2] = 1.0;
  }

  // Only the leading cols x cols block is filled; the rest stays uninitialised.
  double m[SOLVE_STRIDE * SOLVE_STRIDE];
  for (int i = 0; i < cols; ++i) {
    for (int j = 0; j < cols; ++j) {
      double sum = 0.0;
      for (int row = 0; row < rows; ++row) sum = sum + a[row][i] * a[row][j];
      m[SOLVE_STRIDE * i + j] = sum;
    }
  }
  // The right side is zero but for the last pair's three rows, so A^T b reduces to these.
  double q[SOLVE_STRIDE];
  q[0] = x[p] * u[p];
  q[1] = y[p] * u[p];
  q[2] = u[p];
  q[3] = x[p] * v[p];
  q[4] = y[p] * v[p];
  q[5] = v[p];
  q[6] = x[p];
  q[7] = y[p];
  q[8] = 1.0;
  for (int i = 9; i < cols; ++i) q[i] = 0.0;

  if (solve_linear(cols, m, q) != SOLVE_OK) return 0;
  // The scale factors from q[9] on are dropped.
  for (int i = 0; i < 9; ++i) H[i] = q[i];
  return 1;
}

int homography_map_grid(int n, const double* xs, const double* ys, const double* xd,
                        const double* yd, int nx, int ny, double* gx, double* gy, double* gu,
                        double* gv) {
  double h[9];
  if (!homography_estimate(h, n, xs, ys, xd, yd)) return 0;

  double min_x = xs[0], max_x = xs[0], min_y = ys[0], max_y = ys[0];
  for (int i = 0; i < n; ++i) {
    if (xs[i] > max_x) {
      max_x = xs[i];
    } else if (xs[i] < min_x) {
      min_x = xs[i];
    }
    if (ys[i] > max_y) {
      max_y = ys[i];
    } else if (ys[i] < min_y) {
      min_y = ys[i];
    }
  }
  // Grid points include both edges, so nx points span nx - 1 gaps: a width of 10 with nx = 5 steps
  // by 2.5.
  const double sx = (max_x - min_x) / (nx - 1);
  const double sy = (max_y - min_y) / (ny - 1);

  // k equals i * ny + j, so each output array needs nx * ny elements.
  int k = 0;
  double gx_now = min_x;
  for (int i = 0; i < nx; ++i) {
    double gy_now = min_y;
    for (int j = 0; j < ny; ++j) {
      const double w = h[6] * gx_now + h[7] * gy_now + h[8];
      gx[k] = gx_now;
      gy[k] = gy_now;
      gu[k] = (h[0] * gx_now + h[1] * gy_now + h[2]) / w;
      gv[k] = (h[3] * gx_now + h[4] * gy_now + h[5]) / w;
      ++k;
      gy_now = gy_now + sy;
    }
    gx_now = gx_now + sx;
  }
  return 1;
}
