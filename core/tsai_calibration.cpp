#include "core/tsai_calibration.h"

#include <cfloat>
#include <cmath>

#include "core/tsai_solve.h"

double g_tsai_u[5] = {0.0, 0.0, 0.0, 0.0, 0.0};

namespace {

// Below this the U values count as zero when choosing the formula for Ty squared.
constexpr double kSmallU = 1e-8;

bool small(double u) { return std::fabs(u) < kSmallU; }

// The third element of a rotation row from its first two, sqrt((1 - a^2) - b^2). For a
// marker facing the camera the row lies in the image plane and the root is of 0, which
// rounding can take a few units below 0: that is taken as 0, not as a root that is not
// a number.
double third_of_row(double a, double b) {
  const double rest = (1.0 - a * a) - b * b;
  return std::sqrt(rest < 0.0 && rest > -4.0 * DBL_EPSILON ? 0.0 : rest);
}

}  // namespace

int tsai_solve_u(int n, const double* xw, const double* yw, const double* xf, const double* yf) {
  if (n > TSAI_MAX_PAIRS_U) return 0;
  double a[TSAI_MAX_ROWS][5];
  double b[TSAI_MAX_ROWS];
  for (int i = 0; i < n; ++i) {
    const double xd = xf[i];
    const double yd = yf[i];
    a[i][0] = yd * xw[i];
    a[i][1] = yd * yw[i];
    a[i][2] = yd;
    a[i][3] = -xd * xw[i];
    a[i][4] = -xd * yw[i];
    b[i] = xd;
  }
  if (!solve_least_squares(n, 5, a, b)) return 0;
  for (int j = 0; j < 5; ++j) g_tsai_u[j] = b[j];
  return 1;
}

void tsai_solve_txty(int n, const double* xw, const double* yw, const double* xf,
                     const double* yf, double* T) {
  const double u1 = g_tsai_u[0], u2 = g_tsai_u[1], u3 = g_tsai_u[2];
  const double u4 = g_tsai_u[3], u5 = g_tsai_u[4];

  double ty2;
  if (small(u1) && small(u2)) {
    ty2 = 1.0 / (u4 * u4 + u5 * u5);
  } else if (small(u4) && small(u5)) {
    ty2 = 1.0 / (u1 * u1 + u2 * u2);
  } else if (small(u1) && small(u4)) {
    ty2 = 1.0 / (u2 * u2 + u5 * u5);
  } else if (small(u2) && small(u5)) {
    ty2 = 1.0 / (u1 * u1 + u4 * u4);
  } else {
    const double sr = u1 * u1 + u2 * u2 + u4 * u4 + u5 * u5;
    const double d = u1 * u5 - u4 * u2;
    ty2 = (sr - std::sqrt(sr * sr - 4.0 * (d * d))) / (2.0 * (d * d));
  }

  // The sign of Ty comes from the image point farthest from the centre, where the
  // projected sign is least likely to be flipped by noise.
  int ref = 0;
  double far2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d2 = xf[i] * xf[i] + yf[i] * yf[i];
    if (d2 > far2) {
      far2 = d2;
      ref = i;
    }
  }

  double ty = std::sqrt(ty2);
  const double r1 = u1 * ty, r2 = u2 * ty, tx = u3 * ty, r4 = u4 * ty, r5 = u5 * ty;
  const double x = (r1 * xw[ref] + r2 * yw[ref]) + tx;
  const double y = (r4 * xw[ref] + r5 * yw[ref]) + ty;
  if (((x > 0.0) != (xf[ref] > 0.0)) || ((y > 0.0) != (yf[ref] > 0.0))) ty = -ty;

  T[0] = u3 * ty;
  T[1] = ty;
}

void tsai_rotation(const double* T, double* r) {
  const double ty = T[1];
  const double r1 = g_tsai_u[0] * ty;
  const double r2 = g_tsai_u[1] * ty;
  const double r3 = third_of_row(r1, r2);
  const double r4 = g_tsai_u[3] * ty;
  const double r5 = g_tsai_u[4] * ty;
  double r6 = third_of_row(r4, r5);
  // The first two rows must be orthogonal; only the sign of r6 is free to make them so.
  if (r1 * r4 + r2 * r5 > 0.0) r6 = -r6;
  r[0] = r1;
  r[1] = r2;
  r[2] = r3;
  r[3] = r4;
  r[4] = r5;
  r[5] = r6;
  r[6] = r2 * r6 - r3 * r5;
  r[7] = r3 * r4 - r1 * r6;
  r[8] = r1 * r5 - r2 * r4;
}

int tsai_solve_f_tz(int n, const double* xw, const double* yw, const double* xf,
                    const double* yf, double* f, double* T, const double* r) {
  if (n > TSAI_MAX_PAIRS_TZ) return 0;
  double a[TSAI_MAX_ROWS][5];
  double b[TSAI_MAX_ROWS];
  for (int i = 0; i < n; ++i) {
    const double w = r[6] * xw[i] + r[7] * yw[i];
    a[i][0] = (r[0] * xw[i] + r[1] * yw[i]) + T[0];
    a[i][1] = -xf[i];
    b[i] = w * xf[i];
    a[n + i][0] = (r[3] * xw[i] + r[4] * yw[i]) + T[1];
    a[n + i][1] = -yf[i];
    b[n + i] = w * yf[i];
  }
  if (!solve_least_squares(2 * n, 2, a, b)) return 0;
  *f = b[0];
  T[2] = b[1];
  return 1;
}

int tsai_calibrate_coplanar(int n, const double* xw, const double* yw, const double* xf,
                            const double* yf, double* f, double* T, double* r) {
  if (!tsai_solve_u(n, xw, yw, xf, yf)) return 0;
  tsai_solve_txty(n, xw, yw, xf, yf, T);
  tsai_rotation(T, r);
  if (!tsai_solve_f_tz(n, xw, yw, xf, yf, f, T, r)) return 0;
  if (*f < 0.0) {
    // A negative focal length means the rotation's third column came out with the wrong
    // sign; flipping it and solving again gives the mirrored, positive solution.
    r[2] = -r[2];
    r[5] = -r[5];
    r[6] = -r[6];
    r[7] = -r[7];
    tsai_solve_f_tz(n, xw, yw, xf, yf, f, T, r);
  }
  return 1;
}

int tsai_solve_tz(int n, const double* xw, const double* yw, const double* xf,
                  const double* yf, double f, double* T, const double* r) {
  if (n > TSAI_MAX_PAIRS_TZ) return 0;
  double a[TSAI_MAX_ROWS][5];
  double b[TSAI_MAX_ROWS];
  for (int i = 0; i < n; ++i) {
    const double w = r[6] * xw[i] + r[7] * yw[i];
    a[i][0] = -xf[i];
    b[i] = w * xf[i] - ((r[0] * xw[i] + r[1] * yw[i]) + T[0]) * f;
    a[n + i][0] = -yf[i];
    b[n + i] = w * yf[i] - ((r[3] * xw[i] + r[4] * yw[i]) + T[1]) * f;
  }
  if (!solve_least_squares(2 * n, 1, a, b)) return 0;
  T[2] = b[0];
  return 1;
}

int tsai_calibrate_known_f(int n, const double* xw, const double* yw, const double* xf,
                           const double* yf, double f, double* T, double* r) {
  if (!tsai_solve_u(n, xw, yw, xf, yf)) return 0;
  tsai_solve_txty(n, xw, yw, xf, yf, T);
  tsai_rotation(T, r);
  // The f/Tz fit only gives the sign of the rotation's third column here. For a marker
  // exactly facing the camera its two columns are proportional and it fails; that column
  // then has no part in the marker's plane, its sign changes nothing, and Tz follows from
  // the given f alone.
  double f_fit = 0.0;
  if (tsai_solve_f_tz(n, xw, yw, xf, yf, &f_fit, T, r) && f_fit < 0.0) {
    r[2] = -r[2];
    r[5] = -r[5];
    r[6] = -r[6];
    r[7] = -r[7];
  }
  return tsai_solve_tz(n, xw, yw, xf, yf, f, T, r);
}

void tsai_world_to_image(double xw, double yw, double zw, double* Xu, double* Yu, double f,
                         const double* T, const double* r) {
  const double xc = r[0] * xw + r[1] * yw + r[2] * zw + T[0];
  const double yc = r[3] * xw + r[4] * yw + r[5] * zw + T[1];
  const double zc = r[6] * xw + r[7] * yw + r[8] * zw + T[2];
  *Xu = f * xc / zc;
  *Yu = f * yc / zc;
}

void tsai_image_to_world(double Xd, double Yd, double* xw, double* yw, double zw, double f,
                         const double* T, const double* r) {
  // Xd * zc = f * xc and Yd * zc = f * yc, written as two equations in xw and yw.
  const double a11 = Xd * r[6] - f * r[0];
  const double a12 = Xd * r[7] - f * r[1];
  const double b1 = f * (r[2] * zw + T[0]) - Xd * (r[8] * zw + T[2]);
  const double a21 = Yd * r[6] - f * r[3];
  const double a22 = Yd * r[7] - f * r[4];
  const double b2 = f * (r[5] * zw + T[1]) - Yd * (r[8] * zw + T[2]);
  const double det = a11 * a22 - a12 * a21;
  *xw = (b1 * a22 - a12 * b2) / det;
  *yw = (a11 * b2 - b1 * a21) / det;
}
