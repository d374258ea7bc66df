// The whole road of a clean frame: a marker rendered by a known camera goes through the
// frame entry, the point pairs and the calibration, and the camera comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/marker_candidate.h"
#include "core/tsai_calibration.h"
#include "tests/core/track_rendered_frame.h"
#include "platform/imaging/image.h"
#include "tools/marker_render.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSide = 50.0;
constexpr double kFocal = 500.0;
// Tracked corners must lie this close to the drawn ones to count as found in this frame:
// a record whose identification saw no rotation keeps an earlier frame's corners.
constexpr double kCornerSlack = 2.5;

struct View {
  const char* name;
  int code;
  double ax, ay, az;  // degrees, R = Rz * Ry * Rx
  double tx, ty, tz;
};

void PrintTo(const View& v, std::ostream* os) { *os << v.name; }

struct Errors {
  double f_rel;    // (f - f_true) / f_true
  double tz_rel;   // (Tz - Tz_true) / Tz_true
  double t_abs;    // |T - T_true|, marker units
  double rot_deg;  // angle of R * R_true^T
};

double tilt_deg(const MarkerPose& p) { return std::acos(std::fabs(p.r[8])) * 180.0 / kPi; }

double rotation_error_deg(const double* r, const double* truth) {
  double trace = 0.0;
  for (int i = 0; i < 9; ++i) trace += r[i] * truth[i];
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / kPi;
}

double corner_distance(const Vector2& tracked, const MarkerPoint& drawn) {
  return std::hypot(tracked.x - drawn.row, tracked.y - drawn.col);
}

bool corners_match(const MarkerCandidate& m, const MarkerCorners& c) {
  return corner_distance(m.corner_a, c.a) < kCornerSlack &&
         corner_distance(m.corner_b, c.b) < kCornerSlack &&
         corner_distance(m.corner_c, c.c) < kCornerSlack &&
         corner_distance(m.corner_d, c.d) < kCornerSlack;
}

// Renders one marker, tracks the frame and calibrates from the tracked marker. False with
// the reason when a stage gives nothing.
bool measure(int code, const MarkerPose& pose, Errors* err, std::string* why) {
  MarkerFrame frame = marker_frame_new();
  MarkerCorners drawn;
  if (!marker_draw_pose(frame, code, pose, &drawn)) {
    *why = "renderer refused the pose";
    return false;
  }
  track_rendered_frame(frame);

  MarkerCandidate* marker = nullptr;
  for (int i = 0; i < g_candidate_count && !marker; ++i) {
    MarkerCandidate* c = g_candidates[i];
    if (c->is_valid() && c->code == code && corners_match(*c, drawn)) marker = c;
  }
  if (!marker) {
    *why = "no tracked marker of code " + std::to_string(code) + " on the drawn corners (" +
           std::to_string(g_candidate_count) + " candidates)";
    return false;
  }

  marker->build_calibration_points(float(kSide));
  double xw[13], yw[13], xf[13], yf[13];
  for (int i = 0; i < marker->calib_point_count; ++i) {
    xw[i] = marker->model_points[i].x;
    yw[i] = marker->model_points[i].y;
    xf[i] = marker->image_points[i].x;
    yf[i] = marker->image_points[i].y;
  }
  double f = 0.0, T[3] = {0, 0, 0}, r[9];
  if (!tsai_calibrate_coplanar(marker->calib_point_count, xw, yw, xf, yf, &f, T, r)) {
    *why = "calibration failed";
    return false;
  }
  const double dt[3] = {T[0] - pose.t[0], T[1] - pose.t[1], T[2] - pose.t[2]};
  err->f_rel = (f - pose.f) / pose.f;
  err->tz_rel = dt[2] / pose.t[2];
  err->t_abs = std::sqrt(dt[0] * dt[0] + dt[1] * dt[1] + dt[2] * dt[2]);
  err->rot_deg = rotation_error_deg(r, pose.r);
  return true;
}

void print_errors(const char* name, const MarkerPose& pose, const Errors& e) {
  std::printf("%-14s tilt %4.1f deg: f %+6.2f %%  Tz %+6.2f %%  |dT| %6.2f  rotation %5.2f deg\n",
              name, tilt_deg(pose), 100.0 * e.f_rel, 100.0 * e.tz_rel, e.t_abs, e.rot_deg);
}

class CalibrationAccuracy : public ::testing::TestWithParam<View> {};

TEST_P(CalibrationAccuracy, RenderedMarkerGivesTzWithinTenPercent) {
  const View& v = GetParam();
  const MarkerPose pose = marker_pose(kFocal, kSide, v.ax, v.ay, v.az, v.tx, v.ty, v.tz);
  ASSERT_GE(tilt_deg(pose), 19.9);
  ASSERT_LE(tilt_deg(pose), 50.1);

  Errors err{};
  std::string why;
  ASSERT_TRUE(measure(v.code, pose, &err, &why)) << why;
  print_errors(v.name, pose, err);
  EXPECT_LT(std::fabs(err.tz_rel), 0.10);
  RecordProperty("f_error_percent", std::to_string(100.0 * err.f_rel));
  RecordProperty("tz_error_percent", std::to_string(100.0 * err.tz_rel));
  RecordProperty("t_error", std::to_string(err.t_abs));
  RecordProperty("rotation_error_deg", std::to_string(err.rot_deg));
}

INSTANTIATE_TEST_SUITE_P(
    Views, CalibrationAccuracy,
    ::testing::Values(View{"tilt20_code30", 30, 20, 0, 10, 0, 0, 300},
                      View{"tilt33_code40", 40, -30, 15, -20, 10, -5, 280},
                      View{"tilt40_code50", 50, 0, 40, 30, -15, 10, 300},
                      View{"tilt42_code20", 20, -25, -35, 45, 0, -10, 280},
                      View{"tilt48_code60", 60, -40, 30, -60, -10, 5, 260}),
    [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

// Many tilts and directions at once: the typical error, and the rotation of every marker
// that was tracked, which an orientation mix-up between tracking and calibration would
// turn by 90 degrees or more.
TEST(CalibrationAccuracySweep, TypicalTzErrorIsBelowTenPercent) {
  const int codes[5] = {20, 30, 40, 50, 60};
  std::vector<double> tz_errors;
  double worst_tz = 0.0, worst_f = 0.0, worst_rot = 0.0, worst_t = 0.0;
  int views = 0;
  for (double tilt : {20.0, 30.0, 40.0, 50.0}) {
    for (double dir = 15.0; dir < 360.0; dir += 30.0) {
      // Tilted by `tilt` about an axis of the image plane at `dir` degrees, then turned.
      const double ax = tilt * std::cos(dir * kPi / 180.0);
      const double ay = tilt * std::sin(dir * kPi / 180.0);
      const int code = codes[views % 5];
      const MarkerPose pose = marker_pose(kFocal, kSide, ax, ay, dir / 3.0, 0.1 * dir - 18.0,
                                          tilt / 5.0 - 7.0, 290.0);
      ++views;
      Errors e{};
      std::string why;
      if (!measure(code, pose, &e, &why)) {
        std::printf("tilt %4.1f dir %5.1f: %s\n", tilt_deg(pose), dir, why.c_str());
        continue;
      }
      EXPECT_LT(e.rot_deg, 5.0) << "tilt " << tilt << " dir " << dir;
      tz_errors.push_back(std::fabs(e.tz_rel));
      worst_tz = std::max(worst_tz, std::fabs(e.tz_rel));
      worst_f = std::max(worst_f, std::fabs(e.f_rel));
      worst_rot = std::max(worst_rot, e.rot_deg);
      worst_t = std::max(worst_t, e.t_abs);
    }
  }
  ASSERT_GE(tz_errors.size(), size_t(views) / 2) << "too few markers tracked to judge";
  std::sort(tz_errors.begin(), tz_errors.end());
  const double median = tz_errors[tz_errors.size() / 2];
  const size_t within = size_t(std::lower_bound(tz_errors.begin(), tz_errors.end(), 0.10) -
                               tz_errors.begin());
  std::printf("sweep: %zu of %d views calibrated; Tz error median %.2f %%, worst %.2f %%, "
              "%zu within 10 %%; worst f %.2f %%, |dT| %.2f, rotation %.2f deg\n",
              tz_errors.size(), views, 100.0 * median, 100.0 * worst_tz, within,
              100.0 * worst_f, worst_t, worst_rot);
  EXPECT_LT(median, 0.10);
  RecordProperty("tz_error_median_percent", std::to_string(100.0 * median));
  RecordProperty("tz_error_worst_percent", std::to_string(100.0 * worst_tz));
}

}  // namespace
