// The overlay's calibration of rendered markers: where the cube it would draw lands,
// against the cube of the camera that rendered the marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/overlay_calibration.h"
#include "core/frame.h"
#include "core/marker_candidate.h"
#include "core/pose_matrices.h"
#include "core/tsai_calibration.h"
#include "tests/app/app_fixture.h"
#include "tests/app/frame_files.h"
#include "tests/core/track_rendered_frame.h"
#include "tests/float_bits.h"
#include "tests/platform/capture/synthetic_device.h"
#include "tools/marker_render.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFocal = 500.0;
constexpr double kSide = 50.0;
// The cube the overlay draws for code 40: side 20, standing on the marker.
constexpr double kCubeSide = 20.0;

struct Scene {
  const char* name;
  double tilt;       // degrees between the marker's plane and the image plane
  double ax, ay, az;  // degrees, R = Rz * Ry * Rx
  double tx, ty, tz;
};

// Every marker is turned a little in the image plane: upright edges are another matter.
const Scene kScenes[] = {
    {"face_on_centred", 0, 0, 0, 12, 0, 0, 320},
    {"face_on_off_centre", 0, 0, 0, 8, -40, 25, 320},
    {"face_on_turned", 0, 0, 0, 20, 5, -5, 320},
    {"tilted_2", 2, 1.6, -1.2, 9, 10, -10, 320},
    {"tilted_5", 5, -3, 4, 15, -15, 10, 300},
    {"tilted_8", 8, 8, 0, 6, 20, 5, 320},
    {"tilted_12", 12, 0, -12, 14, -10, -15, 300},
    {"tilted_30", 30, 21.6, 21.6, 10, 0, 10, 320},
};
// The tilted marker seen first in the cases that keep its focal length.
const Scene kSeen{"seen", 30, -25, 15, 5, 10, 0, 300};

MarkerPose pose_of(const Scene& s) {
  return marker_pose(kFocal, kSide, s.ax, s.ay, s.az, s.tx, s.ty, s.tz);
}

double tilt_deg(const MarkerPose& p) { return std::acos(std::fabs(p.r[8])) * 180.0 / kPi; }

// Renders the marker, tracks the frame and returns the tracked marker on the drawn corners.
MarkerCandidate* track(int code, const MarkerPose& pose) {
  MarkerFrame frame = marker_frame_new();
  MarkerCorners drawn;
  if (!marker_draw_pose(frame, code, pose, &drawn)) return nullptr;
  track_rendered_frame(frame);
  for (int i = 0; i < g_candidate_count; ++i) {
    MarkerCandidate* c = g_candidates[i];
    if (c->is_valid() && c->code == code &&
        std::hypot(c->corner_b.x - drawn.b.row, c->corner_b.y - drawn.b.col) < 2.5)
      return c;
  }
  return nullptr;
}

// A vertex of the cube in the marker's own coordinates (z out of the marker, towards the
// camera); vertices 4 .. 7 are the top face.
void cube_vertex(int k, double v[3]) {
  v[0] = (k & 1) ? kCubeSide / 2 : -kCubeSide / 2;
  v[1] = (k & 2) ? kCubeSide / 2 : -kCubeSide / 2;
  v[2] = (k & 4) ? kCubeSide : 0.0;
}

// Where the rendering camera sees the vertex, in window coordinates of the view: the
// renderer's pixel (row, col) covers window x in [col, col + 1) and y in [row, row + 1).
void true_window(const MarkerPose& p, const double v[3], double w[2]) {
  const double world[3] = {v[0], v[1], -v[2]};
  double c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = p.r[3 * i] * world[0] + p.r[3 * i + 1] * world[1] + p.r[3 * i + 2] * world[2] + p.t[i];
  w[0] = 160.0 + p.f * c[0] / c[2] + 0.5;
  w[1] = 120.0 + p.f * c[1] / c[2] + 0.5;
}

// Where the overlay's matrices put it in its 320 x 240 viewport; false when clipped.
bool drawn_window(const double* modelview, const double* projection, const double v[3], double w[2]) {
  double eye[4], clip[4];
  const double in[4] = {v[0], v[1], v[2], 1.0};
  for (int i = 0; i < 4; ++i) {
    eye[i] = 0.0;
    for (int j = 0; j < 4; ++j) eye[i] += modelview[4 * j + i] * in[j];
  }
  for (int i = 0; i < 4; ++i) {
    clip[i] = 0.0;
    for (int j = 0; j < 4; ++j) clip[i] += projection[4 * j + i] * eye[j];
  }
  if (!(clip[3] > 0.0) || !(std::fabs(clip[2]) <= clip[3])) return false;
  w[0] = (clip[0] / clip[3] + 1.0) * 160.0;
  w[1] = (clip[1] / clip[3] + 1.0) * 120.0;
  return true;
}

struct Cube {
  bool drawn = false;
  double worst_px = INFINITY;  // largest distance of a drawn vertex from the true one
  double top_ratio = NAN;      // drawn top face diagonal over the true one
};

// The cube drawn with the matrices of the calibration (f, T, r).
Cube cube_of_pose(double f, const double* T, const double* r, const MarkerPose& truth) {
  double modelview[16], projection[16];
  modelview_from_pose(T, r, modelview);
  projection_from_focal(f, 10.0, 10000.0, 320, 240, projection);
  double drawn[8][2], real[8][2];
  Cube cube;
  cube.worst_px = 0.0;
  for (int k = 0; k < 8; ++k) {
    double v[3];
    cube_vertex(k, v);
    if (!drawn_window(modelview, projection, v, drawn[k])) return Cube{};
    true_window(truth, v, real[k]);
    cube.worst_px = std::max(cube.worst_px, std::hypot(drawn[k][0] - real[k][0], drawn[k][1] - real[k][1]));
  }
  auto diagonals = [](const double (*p)[2]) {
    return std::hypot(p[4][0] - p[7][0], p[4][1] - p[7][1]) + std::hypot(p[5][0] - p[6][0], p[5][1] - p[6][1]);
  };
  cube.drawn = true;
  cube.top_ratio = diagonals(drawn) / diagonals(real);
  return cube;
}

// The cube the overlay would draw on the marker, as the overlay calibrates it.
Cube overlay_cube(MarkerCandidate* marker, const MarkerPose& truth) {
  double f = 0.0, T[3] = {0, 0, 0}, r[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (app_overlay_calibrate(marker, &f, T, r) == 0) return Cube{};
  return cube_of_pose(f, T, r, truth);
}

struct PosedCase {
  Scene scene;
  int code;
};

void PrintTo(const PosedCase& c, std::ostream* os) { *os << c.scene.name << "_code" << c.code; }

std::vector<PosedCase> posed_cases() {
  std::vector<PosedCase> cases;
  for (const Scene& s : kScenes)
    for (int code : {40, 20}) cases.push_back({s, code});
  return cases;
}

class OverlayCalibration : public ::testing::TestWithParam<PosedCase> {
 protected:
  void SetUp() override { app_overlay_forget_focal(); }
  void TearDown() override { app_overlay_forget_focal(); }

  void expect_cube_on_marker() {
    const PosedCase& c = GetParam();
    const MarkerPose pose = pose_of(c.scene);
    ASSERT_NEAR(tilt_deg(pose), c.scene.tilt, 0.3);
    MarkerCandidate* marker = track(c.code, pose);
    ASSERT_NE(marker, nullptr) << "marker not identified";
    const Cube cube = overlay_cube(marker, pose);
    ASSERT_TRUE(cube.drawn) << "no cube";
    EXPECT_LT(cube.worst_px, 4.0);
    EXPECT_NEAR(cube.top_ratio, 1.0, 0.15);
  }
};

TEST_P(OverlayCalibration, CubeStandsOnTheMarkerFromTheNominalFocalLength) {
  expect_cube_on_marker();
}

TEST_P(OverlayCalibration, CubeStandsOnTheMarkerOnceATiltedMarkerWasSeen) {
  const MarkerPose seen = pose_of(kSeen);
  MarkerCandidate* marker = track(40, seen);
  ASSERT_NE(marker, nullptr);
  ASSERT_TRUE(overlay_cube(marker, seen).drawn);
  ASSERT_NEAR(g_overlay_focal, kFocal, 0.1 * kFocal) << "the tilted marker's own focal length is kept";
  expect_cube_on_marker();
}

INSTANTIATE_TEST_SUITE_P(Poses, OverlayCalibration, ::testing::ValuesIn(posed_cases()),
                         [](const ::testing::TestParamInfo<PosedCase>& info) {
                           return std::string(info.param.scene.name) + "_code" + std::to_string(info.param.code);
                         });

// The candidate's point pairs as the overlay fills them.
struct Pairs {
  int n = 0;
  double xw[13], yw[13], xf[13], yf[13];
  explicit Pairs(MarkerCandidate* m) {
    m->build_calibration_points(float(kSide));
    n = m->calib_point_count;
    for (int i = 0; i < n; ++i) {
      xw[i] = m->model_points[i].x;
      yw[i] = m->model_points[i].y;
      xf[i] = m->image_points[i].x;
      yf[i] = m->image_points[i].y;
    }
  }
};

// A marker that determines its focal length is posed exactly as its own calibration says,
// and that focal length is kept; one that does not is posed with the kept one.
TEST(OverlayCalibrationChoice, OwnCalibrationOnlyWhereItDeterminesTheFocalLength) {
  app_overlay_forget_focal();
  const MarkerPose face_on = pose_of(kScenes[0]);
  MarkerCandidate* marker = track(40, face_on);
  ASSERT_NE(marker, nullptr);
  double f = 0, T[3] = {}, r[9] = {};
  ASSERT_EQ(app_overlay_calibrate(marker, &f, T, r), 1);
  EXPECT_EQ(f, OVERLAY_NOMINAL_FOCAL);
  EXPECT_EQ(g_overlay_focal, 0.0) << "a face-on marker keeps no focal length";

  double kept = 0.0;
  const Scene steep{"tilted_45", 45, 0, 45, 25, 5, -5, 300};
  for (const Scene& s : {kScenes[7], kSeen, steep}) {
    SCOPED_TRACE(s.name);
    marker = track(40, pose_of(s));
    ASSERT_NE(marker, nullptr);
    Pairs p(marker);
    double own_f = 0, own_T[3] = {}, own_r[9] = {};
    ASSERT_EQ(tsai_calibrate_coplanar(p.n, p.xw, p.yw, p.xf, p.yf, &own_f, own_T, own_r), 1);
    ASSERT_LT(app_focal_spread(p.n, p.xw, p.yw, p.xf, p.yf, own_f, own_T, own_r), OVERLAY_FOCAL_SPREAD_LIMIT);
    ASSERT_EQ(app_overlay_calibrate(marker, &f, T, r), 1);
    EXPECT_EQ(float_bits::bits_of(f), float_bits::bits_of(own_f));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(float_bits::bits_of(T[i]), float_bits::bits_of(own_T[i])) << i;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(float_bits::bits_of(r[i]), float_bits::bits_of(own_r[i])) << i;
    EXPECT_EQ(g_overlay_focal, own_f);
    kept = own_f;
  }

  marker = track(40, face_on);
  ASSERT_NE(marker, nullptr);
  Pairs p(marker);
  double own_f = 0, own_T[3] = {}, own_r[9] = {};
  if (tsai_calibrate_coplanar(p.n, p.xw, p.yw, p.xf, p.yf, &own_f, own_T, own_r) == 1) {
    EXPECT_FALSE(app_focal_spread(p.n, p.xw, p.yw, p.xf, p.yf, own_f, own_T, own_r) < OVERLAY_FOCAL_SPREAD_LIMIT);
  }
  ASSERT_EQ(app_overlay_calibrate(marker, &f, T, r), 1);
  EXPECT_EQ(f, kept);
  EXPECT_EQ(g_overlay_focal, kept);
  // The pose is the known-focal-length calibration's.
  double known_T[3] = {}, known_r[9] = {};
  ASSERT_EQ(tsai_calibrate_known_f(p.n, p.xw, p.yw, p.xf, p.yf, kept, known_T, known_r), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(float_bits::bits_of(T[i]), float_bits::bits_of(known_T[i])) << i;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(float_bits::bits_of(r[i]), float_bits::bits_of(known_r[i])) << i;
  app_overlay_forget_focal();
}

// The spread of the focal length from exact image points of the marker's pairs: infinite
// or not a number face-on, where f and Tz cannot be told apart, small for a steep tilt.
TEST(OverlayCalibrationChoice, FocalSpreadOfExactPairs) {
  struct Case {
    const char* name;
    double ax, ay;
    bool determined;
  };
  for (const Case& c : {Case{"face_on", 0, 0, false}, Case{"tilted_1", 1, 0, false},
                        Case{"tilted_30", 30, 0, true}, Case{"tilted_45", 0, 45, true}}) {
    SCOPED_TRACE(c.name);
    const MarkerPose p = marker_pose(kFocal, kSide, c.ax, c.ay, 10, 10, -5, 320);
    MarkerCandidate* marker = track(40, p);
    ASSERT_NE(marker, nullptr);
    Pairs pairs(marker);
    for (int i = 0; i < pairs.n; ++i) {
      double xc[3];
      for (int k = 0; k < 3; ++k) xc[k] = p.r[3 * k] * pairs.xw[i] + p.r[3 * k + 1] * pairs.yw[i] + p.t[k];
      pairs.xf[i] = p.f * xc[0] / xc[2];
      pairs.yf[i] = p.f * xc[1] / xc[2];
    }
    const double spread = app_focal_spread(pairs.n, pairs.xw, pairs.yw, pairs.xf, pairs.yf, p.f, p.t, p.r);
    EXPECT_EQ(spread < OVERLAY_FOCAL_SPREAD_LIMIT, c.determined) << spread;
  }
}

TEST(OverlayCalibrationChoice, FailedCalibrationDrawsNothingAndKeepsTheFocalLength) {
  MarkerCandidate* marker = track(40, pose_of(kSeen));
  ASSERT_NE(marker, nullptr);
  g_overlay_focal = 480.0;
  marker->corner_a = marker->corner_b = marker->corner_c = marker->corner_d = Vector2(100.0f, 60.0f);
  double f = 0, T[3] = {}, r[9] = {};
  EXPECT_EQ(app_overlay_calibrate(marker, &f, T, r), 0);
  EXPECT_EQ(g_overlay_focal, 480.0);
  app_overlay_forget_focal();
}

// Poses tilted less than 10 degrees in many directions, distances and places, each seen
// alone from the nominal focal length and after a tilted marker: every identified marker
// gets its cube near the true one.
TEST(OverlayCalibrationSweep, MarkersNearFaceOnGetTheirCube) {
  int identified = 0, before_missing = 0, before_off = 0;
  double before_worst = 0.0, nominal_worst = 0.0, kept_worst = 0.0;
  int nominal_off = 0, kept_off = 0;
  for (double tilt : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0})
    for (double tz : {260.0, 320.0, 400.0})
      for (double dir = 10.0; dir < 360.0; dir += 60.0) {
        const double a = dir * kPi / 180.0;
        const MarkerPose pose = marker_pose(kFocal, kSide, tilt * std::cos(a), tilt * std::sin(a),
                                            4.0 + std::fmod(dir, 14.0), (std::fmod(dir, 90.0) - 45.0) * tz / 400.0,
                                            (std::fmod(dir * 1.3, 60.0) - 30.0) * tz / 400.0, tz);
        // A tilted marker of the same camera first, whose focal length is kept.
        app_overlay_forget_focal();
        const MarkerPose seen = pose_of(kSeen);
        MarkerCandidate* first = track(40, seen);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(overlay_cube(first, seen).drawn);
        ASSERT_GT(g_overlay_focal, 0.0);
        MarkerCandidate* marker = track(40, pose);
        if (marker == nullptr) continue;
        ++identified;
        const Cube kept = overlay_cube(marker, pose);
        app_overlay_forget_focal();
        const Cube nominal = overlay_cube(marker, pose);
        app_overlay_forget_focal();
        // Before: the marker's own calibration, used whatever it gave.
        Pairs p(marker);
        double f = 0, T[3] = {}, r[9] = {};
        Cube own;
        if (tsai_calibrate_coplanar(p.n, p.xw, p.yw, p.xf, p.yf, &f, T, r) == 1) own = cube_of_pose(f, T, r, pose);
        // Not a number when the pose is not: no cube either.
        const double err = own.drawn && std::isfinite(own.worst_px) ? own.worst_px : INFINITY;
        if (std::isinf(err)) before_missing++;
        else before_worst = std::max(before_worst, err);
        if (err > 4.0) before_off++;

        EXPECT_TRUE(nominal.drawn && kept.drawn) << "tilt " << tilt << " dir " << dir << " tz " << tz;
        nominal_worst = std::max(nominal_worst, nominal.worst_px);
        kept_worst = std::max(kept_worst, kept.worst_px);
        nominal_off += nominal.worst_px > 4.0;
        kept_off += kept.worst_px > 4.0;
        EXPECT_NEAR(nominal.top_ratio, 1.0, 0.15);
        EXPECT_NEAR(kept.top_ratio, 1.0, 0.15);
      }
  std::printf("tilted < 10 deg: %d identified; own calibration: %d without cube, %d more than 4 px off, "
              "worst drawn %.2f px; nominal focal length: worst %.2f px, %d over 4 px; kept: worst %.2f px, "
              "%d over 4 px\n",
              identified, before_missing, before_off, before_worst, nominal_worst, nominal_off, kept_worst, kept_off);
  ASSERT_GE(identified, 150);
  EXPECT_LT(nominal_worst, 5.0);
  EXPECT_LT(kept_worst, 4.0);
  RecordProperty("before_without_cube", before_missing);
  RecordProperty("before_over_4px", before_off);
  RecordProperty("nominal_worst_px", std::to_string(nominal_worst));
  RecordProperty("kept_worst_px", std::to_string(kept_worst));
}

class OverlayFocalSource : public AppTest {};

TEST_F(OverlayFocalSource, OpeningOrConnectingASourceForgetsTheKeptFocalLength) {
  auto feed = std::make_shared<SyntheticFeed>();
  start_app(std::make_unique<SyntheticProvider>(std::vector<SyntheticCamera>{SyntheticCamera{}}, feed));
  const std::string video = test_dir() + "/frames.tif";
  write_frames(video, "TIFF", {gray_frame(4, 2, 10), gray_frame(4, 2, 20)});

  g_overlay_focal = 480.0;
  choose("Connect Input Device...");
  EXPECT_EQ(g_overlay_focal, 0.0) << "connected";
  g_overlay_focal = 480.0;
  open_video(video);
  ASSERT_NE(app()->videoin, nullptr);
  EXPECT_EQ(g_overlay_focal, 0.0) << "opened";
  // A file that cannot be read opens no source.
  g_overlay_focal = 480.0;
  open_video(test_dir() + "/missing.tif");
  EXPECT_EQ(g_overlay_focal, 480.0);
  app_overlay_forget_focal();
}

}  // namespace
