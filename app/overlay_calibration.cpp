#include "app/overlay_calibration.h"

#include <cmath>

#include "core/calibration_points.h"
#include "core/marker_candidate.h"
#include "core/tsai_calibration.h"

double g_overlay_focal = 0.0;

namespace {

// The side the point pairs are built with: every size of the overlay is in these units.
constexpr float kMarkerSide = 50.0f;

bool all_finite(const double* v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

void app_overlay_forget_focal() { g_overlay_focal = 0.0; }

double app_focal_spread(int n, const double* xw, const double* yw, const double* xf,
                        const double* yf, double f, const double* T, const double* r) {
  // Normal matrix of the f and Tz columns, the rows as the calibration builds them.
  double ff = 0.0, fz = 0.0, zz = 0.0;
  for (int i = 0; i < n; i++) {
    const double column_f[2] = {(r[0] * xw[i] + r[1] * yw[i]) + T[0],
                                (r[3] * xw[i] + r[4] * yw[i]) + T[1]};
    const double column_tz[2] = {-xf[i], -yf[i]};
    for (int k = 0; k < 2; k++) {
      ff += column_f[k] * column_f[k];
      fz += column_f[k] * column_tz[k];
      zz += column_tz[k] * column_tz[k];
    }
  }
  // The f element of the inverse normal matrix.
  const double f_variance = zz / (ff * zz - fz * fz);
  return std::fabs(T[2]) * std::sqrt(f_variance) / std::fabs(f);
}

int app_overlay_calibrate(MarkerCandidate* candidate, double* f, double* T, double* r) {
  candidate->build_calibration_points(kMarkerSide);
  double xw[CALIB_POINT_COUNT], yw[CALIB_POINT_COUNT];
  double xf[CALIB_POINT_COUNT], yf[CALIB_POINT_COUNT];
  const int n = candidate->calib_point_count;
  for (int i = 0; i < n; i++) {
    xw[i] = double(candidate->model_points[i].x);
    yw[i] = double(candidate->model_points[i].y);
    xf[i] = double(candidate->image_points[i].x);
    yf[i] = double(candidate->image_points[i].y);
  }
  const bool calibrated = tsai_calibrate_coplanar(n, xw, yw, xf, yf, f, T, r) == 1;
  // The comparisons are false for values that are not numbers.
  if (calibrated && *f > 0.0 && std::isfinite(*f) && all_finite(T, 3) && all_finite(r, 9) &&
      app_focal_spread(n, xw, yw, xf, yf, *f, T, r) < OVERLAY_FOCAL_SPREAD_LIMIT) {
    g_overlay_focal = *f;
    return 1;
  }
  *f = g_overlay_focal > 0.0 ? g_overlay_focal : OVERLAY_NOMINAL_FOCAL;
  if (tsai_calibrate_known_f(n, xw, yw, xf, yf, *f, T, r) == 0) return 0;
  return all_finite(T, 3) && all_finite(r, 9) ? 1 : 0;
}
