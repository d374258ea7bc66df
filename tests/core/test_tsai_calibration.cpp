#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "core/tsai_calibration.h"
#include "tests/core/calibration_fixture.h"

using calib_fixture::Pairs;
using calib_fixture::Pose;
using calib_fixture::make_pose;
using calib_fixture::project_marker;

namespace {

constexpr double kUnset = -777.0;

void expect_pose_near(const Pose& want, double f, const double* T, const double* r) {
  EXPECT_NEAR(f, want.f, 1e-6 * want.f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(T[i], want.T[i], 1e-6) << "T[" << i << "]";
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], want.r[i], 1e-9) << "r[" << i << "]";
}

// f of the first f/Tz solve, before any sign correction.
double first_focal_solve(const Pairs& s) {
  double T[3] = {0, 0, 0}, r[9], f = kUnset;
  EXPECT_EQ(tsai_solve_u(13, s.xw, s.yw, s.xf, s.yf), 1);
  tsai_solve_txty(13, s.xw, s.yw, s.xf, s.yf, T);
  tsai_rotation(T, r);
  EXPECT_EQ(tsai_solve_f_tz(13, s.xw, s.yw, s.xf, s.yf, &f, T, r), 1);
  return f;
}

struct PoseCase {
  const char* name;
  Pose pose;
  bool first_solve_negative;  // true rotation has r3 < 0, so the second solve must run
};

void PrintTo(const PoseCase& c, std::ostream* os) { *os << c.name; }

class TsaiRecoversPose : public ::testing::TestWithParam<PoseCase> {};

TEST_P(TsaiRecoversPose, ThirteenExactPairsGiveThePoseBack) {
  const PoseCase& c = GetParam();
  ASSERT_EQ(c.pose.r[2] < 0.0, c.first_solve_negative) << "fixture pose has the wrong r3 sign";
  const Pairs s = project_marker(c.pose);

  EXPECT_EQ(first_focal_solve(s) < 0.0, c.first_solve_negative);

  double f = kUnset, T[3] = {kUnset, kUnset, kUnset}, r[9];
  ASSERT_EQ(tsai_calibrate_coplanar(13, s.xw, s.yw, s.xf, s.yf, &f, T, r), 1);
  expect_pose_near(c.pose, f, T, r);
}

INSTANTIATE_TEST_SUITE_P(
    Poses, TsaiRecoversPose,
    ::testing::Values(PoseCase{"tilted_negative_ty", make_pose(500, 10, -5, 400, 35, 25, 20), false},
                      PoseCase{"negative_r3", make_pose(500, 10, -5, 400, -30, -30, 15), true},
                      PoseCase{"positive_ty_steep", make_pose(500, -20, 15, 300, 50, -10, -40),
                               true}),
    [](const ::testing::TestParamInfo<PoseCase>& info) { return std::string(info.param.name); });

TEST(TsaiCalibration, NoPairsFailsAndWritesNothing) {
  g_tsai_u[0] = 0.25;
  double dummy = 0.0;
  double f = kUnset, T[3] = {kUnset, kUnset, kUnset}, r[9];
  for (double& e : r) e = kUnset;
  EXPECT_EQ(tsai_calibrate_coplanar(0, &dummy, &dummy, &dummy, &dummy, &f, T, r), 0);
  EXPECT_EQ(f, kUnset);
  for (double t : T) EXPECT_EQ(t, kUnset);
  for (double e : r) EXPECT_EQ(e, kUnset);
  EXPECT_EQ(g_tsai_u[0], 0.25) << "a failed U solve must keep the previous U values";
}

TEST(TsaiCalibration, FaceOnMarkerFailsTheFocalSolveAndKeepsFAndTz) {
  // Plane parallel to the image: the f and Tz columns are proportional.
  const Pose p = make_pose(500, 10, -5, 400, 0, 0, 0);
  const Pairs s = project_marker(p);
  double f = kUnset, T[3] = {kUnset, kUnset, kUnset}, r[9];
  for (double& e : r) e = kUnset;
  EXPECT_EQ(tsai_calibrate_coplanar(13, s.xw, s.yw, s.xf, s.yf, &f, T, r), 0);
  EXPECT_EQ(f, kUnset);
  EXPECT_EQ(T[2], kUnset);
  EXPECT_NEAR(T[0], 10.0, 1e-9);
  EXPECT_NEAR(T[1], -5.0, 1e-9);
  EXPECT_NEAR(r[0], 1.0, 1e-9);
  EXPECT_NEAR(r[4], 1.0, 1e-9);
}

TEST(TsaiCalibration, KnownFocalLengthGivesTzAndLeavesFAlone) {
  const Pose p = make_pose(500, 10, -5, 400, -30, -30, 15);
  const Pairs s = project_marker(p);
  double T[3] = {kUnset, kUnset, kUnset}, r[9];
  ASSERT_EQ(tsai_calibrate_known_f(13, s.xw, s.yw, s.xf, s.yf, 500.0, T, r), 1);
  expect_pose_near(p, 500.0, T, r);

  // With a wrong f only Tz moves, and it moves by the same factor.
  ASSERT_EQ(tsai_calibrate_known_f(13, s.xw, s.yw, s.xf, s.yf, 1000.0, T, r), 1);
  EXPECT_GT(T[2], 400.0 * 1.5);
  EXPECT_NEAR(T[0], 10.0, 1e-6);
}

// A marker exactly facing the camera: the f/Tz fit cannot part f from Tz (its columns are
// proportional), but with f known the pose comes back, and the full calibration still fails.
TEST(TsaiCalibration, KnownFocalLengthPosesAnExactlyFaceOnMarker) {
  for (const Pose& p : {make_pose(500, 10, -5, 400, 0, 0, 0), make_pose(450, -20, 12, 300, 0, 0, 90)}) {
    const Pairs s = project_marker(p);
    double T[3] = {kUnset, kUnset, kUnset}, r[9];
    ASSERT_EQ(tsai_calibrate_known_f(13, s.xw, s.yw, s.xf, s.yf, p.f, T, r), 1);
    expect_pose_near(p, p.f, T, r);
    double f = kUnset;
    EXPECT_EQ(tsai_calibrate_coplanar(13, s.xw, s.yw, s.xf, s.yf, &f, T, r), 0);
  }
}

// A first row (1, 1e-17): its third element is the root of a rounding residue just below 0,
// taken as 0; a row clearly longer than 1 still gives a root that is not a number.
TEST(TsaiCalibration, RotationTakesARoundingResidueBelowZeroAsZero) {
  struct Case {
    double u1, u2;
    bool finite;
  } cases[] = {{1.0, 1e-17, true}, {1.0, 0.0, true}, {0.6, 0.8, true}, {1.0, 1e-7, false}, {1.1, 0.0, false}};
  for (const Case& c : cases) {
    const double T[3] = {0.0, 1.0, 0.0};
    double r[9];
    g_tsai_u[0] = c.u1, g_tsai_u[1] = c.u2, g_tsai_u[3] = 0.0, g_tsai_u[4] = 1.0;
    tsai_rotation(T, r);
    EXPECT_EQ(std::isfinite(r[2]), c.finite) << c.u1 << " " << c.u2;
    if (c.finite) {
      EXPECT_LE(r[2], 1e-7) << c.u1 << " " << c.u2;
    }
  }
}

TEST(TsaiCalibration, TooManyPairsAreRefused) {
  static double zeros[200];
  double f = kUnset, T[3] = {kUnset, kUnset, kUnset}, r[9];
  EXPECT_EQ(tsai_solve_u(TSAI_MAX_PAIRS_U + 1, zeros, zeros, zeros, zeros), 0);
  EXPECT_EQ(tsai_solve_f_tz(TSAI_MAX_PAIRS_TZ + 1, zeros, zeros, zeros, zeros, &f, T, r), 0);
  EXPECT_EQ(tsai_solve_tz(TSAI_MAX_PAIRS_TZ + 1, zeros, zeros, zeros, zeros, 1.0, T, r), 0);
  EXPECT_EQ(f, kUnset);
  EXPECT_EQ(T[2], kUnset);
}

// Ty squared by each of its five formulas, with U values set by hand and one pair whose
// projection agrees in sign with positive Ty.
struct TyCase {
  const char* name;
  double u[5];
  double ty;
};

void PrintTo(const TyCase& c, std::ostream* os) { *os << c.name; }

class TsaiTySquared : public ::testing::TestWithParam<TyCase> {};

TEST_P(TsaiTySquared, PicksTheFormulaForTheZeroUValues) {
  const TyCase& c = GetParam();
  for (int i = 0; i < 5; ++i) g_tsai_u[i] = c.u[i];
  const double xw = 1.0, yw = 1.0, xf = 1e-3, yf = 1e-3;
  double T[3] = {kUnset, kUnset, kUnset};
  tsai_solve_txty(1, &xw, &yw, &xf, &yf, T);
  EXPECT_NEAR(T[1], c.ty, 1e-12);
  EXPECT_DOUBLE_EQ(T[0], c.u[2] * T[1]);
  EXPECT_EQ(T[2], kUnset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TsaiTySquared,
    ::testing::Values(TyCase{"u1_u2_zero", {0, 0, 0.5, 3, 4}, 0.2},
                      TyCase{"u4_u5_zero", {3, 4, 0.5, 0, 0}, 0.2},
                      TyCase{"u1_u4_zero", {0, 3, 0.5, 0, 4}, 0.2},
                      TyCase{"u2_u5_zero", {3, 0, 0.5, 4, 0}, 0.2},
                      // r1 = r5 = 1 / 2: Sr = 0.5, D = 0.25, Ty^2 = 4.
                      TyCase{"general", {0.5, 0, 0, 0, 0.5}, 2.0}),
    [](const ::testing::TestParamInfo<TyCase>& info) { return std::string(info.param.name); });

TEST(TsaiSignRule, FirstOfEquallyDistantPointsDecides) {
  // Ty = 2, r1 = r5 = 1, Tx = 0: the model point (1, 1) projects to x > 0, y > 0.
  const double u[5] = {0.5, 0, 0, 0, 0.5};
  const double xw[2] = {1, 1}, yw[2] = {1, 1};
  struct {
    double xf[2], yf[2];
    double ty;
  } cases[] = {
      {{10, -10}, {10, 10}, 2.0},   // pair 0 agrees in sign
      {{-10, 10}, {10, 10}, -2.0},  // pair 0 disagrees in x
      {{10, 10}, {-10, 10}, -2.0},  // x agrees, y disagrees
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 5; ++i) g_tsai_u[i] = u[i];
    double T[3];
    tsai_solve_txty(2, xw, yw, c.xf, c.yf, T);
    EXPECT_EQ(T[1], c.ty) << "xf0=" << c.xf[0] << " yf0=" << c.yf[0];
  }
}

TEST(TsaiSignRule, AllPointsAtTheCentreUsePairZero) {
  const double u[5] = {0.5, 0, 0, 0, 0.5};
  for (int i = 0; i < 5; ++i) g_tsai_u[i] = u[i];
  // Pair 0 projects to x > 0 against Xd = 0 (zero counts as negative): Ty flips. Pair 1
  // would keep it positive.
  const double xw[2] = {1, -1}, yw[2] = {1, -3}, xf[2] = {0, 0}, yf[2] = {0, 0};
  double T[3];
  tsai_solve_txty(2, xw, yw, xf, yf, T);
  EXPECT_EQ(T[1], -2.0);
}

class TsaiRotation : public ::testing::TestWithParam<Pose> {};

// U values of a true rotation with r3 > 0 give that rotation back, whichever sign r6 has.
TEST_P(TsaiRotation, RebuildsTheRotationFromTheUValues) {
  const Pose& p = GetParam();
  ASSERT_GT(p.r[2], 0.0);
  const double ty = p.T[1];
  const double u[5] = {p.r[0] / ty, p.r[1] / ty, p.T[0] / ty, p.r[3] / ty, p.r[4] / ty};
  for (int i = 0; i < 5; ++i) g_tsai_u[i] = u[i];
  double r[9];
  tsai_rotation(p.T, r);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], p.r[i], 1e-12) << "r[" << i << "]";
}

INSTANTIATE_TEST_SUITE_P(R6Sign, TsaiRotation,
                         ::testing::Values(make_pose(500, 10, -5, 400, 35, 25, 20),     // r6 < 0
                                           make_pose(500, 10, 7, 400, -35, 25, 20)));  // r6 > 0

TEST(TsaiProjection, WorldToImageAndBackRoundTrip) {
  const Pose p = make_pose(500, 10, -5, 400, 35, 25, 20);
  const double points[][3] = {{0, 0, 0}, {25, -25, 0}, {-12.5, 40, 0}, {7, 3, 30}, {-20, 5, -15}};
  for (const auto& w : points) {
    double X, Y, xw, yw;
    tsai_world_to_image(w[0], w[1], w[2], &X, &Y, p.f, p.T, p.r);
    tsai_image_to_world(X, Y, &xw, &yw, w[2], p.f, p.T, p.r);
    EXPECT_NEAR(xw, w[0], 1e-9);
    EXPECT_NEAR(yw, w[1], 1e-9);
  }
  // The origin of the model lies at T in the camera: it projects to f * (Tx, Ty) / Tz.
  double X, Y;
  tsai_world_to_image(0, 0, 0, &X, &Y, p.f, p.T, p.r);
  EXPECT_DOUBLE_EQ(X, 500.0 * 10.0 / 400.0);
  EXPECT_DOUBLE_EQ(Y, 500.0 * -5.0 / 400.0);
}

}  // namespace
