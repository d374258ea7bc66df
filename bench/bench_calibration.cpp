// Calibrations per second: what the overlay does for each marker it draws in a repaint
// (point pairs, Tsai calibration, both OpenGL matrices), and the calibration alone.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/marker_candidate.h"
#include "core/pose_matrices.h"
#include "core/tsai_calibration.h"

namespace {

// A marker of side 50 tilted about 30 degrees, 400 units in front of a camera of f = 500.
void tilted_marker(MarkerCandidate& m) {
  // a is the tilt about the x axis and c a turn of 0.3 radians, about 17 degrees, about the
  // viewing axis; r is the product Rz(c) * Rx(a), written row by row.
  const double a = 30.0 * 3.14159265358979323846 / 180.0, c = 0.3;
  const double r[9] = {std::cos(c), -std::sin(c) * std::cos(a), std::sin(c) * std::sin(a),
                       std::sin(c), std::cos(c) * std::cos(a),  -std::cos(c) * std::sin(a),
                       0.0,         std::sin(a),                std::cos(a)};
  const double T[3] = {10, -5, 400};
  const double corners[4][2] = {{-25, 25}, {25, 25}, {-25, -25}, {25, -25}};  // A, B, C, D
  Vector2* out[4] = {&m.corner_a, &m.corner_b, &m.corner_c, &m.corner_d};
  for (int i = 0; i < 4; ++i) {
    double X, Y;
    tsai_world_to_image(corners[i][0], corners[i][1], 0.0, &X, &Y, 500.0, T, r);
    // 120 and 160 are half of the 240 rows and 320 columns later given to projection_from_focal,
    // so the projected offsets count from the image centre.
    out[i]->set(float(120.0 + Y), float(160.0 + X));  // (row, column)
  }
}

// The callers' arrays hold 13 entries, so calib_point_count must not exceed 13.
void pairs_to_arrays(const MarkerCandidate& m, double* xw, double* yw, double* xf, double* yf) {
  for (int i = 0; i < m.calib_point_count; ++i) {
    xw[i] = m.model_points[i].x;
    yw[i] = m.model_points[i].y;
    xf[i] = m.image_points[i].x;
    yf[i] = m.image_points[i].y;
  }
}

void BM_MarkerCalibrationAndMatrices(benchmark::State& state) {
  MarkerCandidate m;
  tilted_marker(m);
  double xw[13], yw[13], xf[13], yf[13], f = 0, T[3], r[9], modelview[16], projection[16];
  for (auto _ : state) {
    // Rebuilt from the corners in each pass, because this step is part of the measured cost; 50 is
    // the side used in tilted_marker.
    m.build_calibration_points(50.0f);
    pairs_to_arrays(m, xw, yw, xf, yf);
    if (!tsai_calibrate_coplanar(m.calib_point_count, xw, yw, xf, yf, &f, T, r)) {
      state.SkipWithError("calibration failed");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    modelview_from_pose(T, r, modelview);
    projection_from_focal(f, 10, 10000, 320, 240, projection);
    // Nothing reads the matrices afterwards, so without this the compiler could drop the work that
    // fills them.
    benchmark::DoNotOptimize(modelview);
    benchmark::DoNotOptimize(projection);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  // The marker was projected with a focal length of 500 at depth 400, the figures to compare these
  // two counters with.
  state.counters["f"] = f;
  state.counters["Tz"] = T[2];
}
BENCHMARK(BM_MarkerCalibrationAndMatrices);

void BM_TsaiCalibrateCoplanar(benchmark::State& state) {
  MarkerCandidate m;
  tilted_marker(m);
  // Done once, outside the loop, so that only the calibration is timed.
  m.build_calibration_points(50.0f);
  double xw[13], yw[13], xf[13], yf[13], f = 0, T[3], r[9];
  pairs_to_arrays(m, xw, yw, xf, yf);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tsai_calibrate_coplanar(13, xw, yw, xf, yf, &f, T, r));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TsaiCalibrateCoplanar);

}  // namespace

BENCHMARK_MAIN();
