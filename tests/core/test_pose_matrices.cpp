/*
 * Checks the step from a calibrated pose to drawing matrices, and the homography fitted to point
 * pairs. The 4 x 4 matrices are stored column by column, element (row, col) at 4 * col + row,
 * while the 3 x 3 rotations and homographies are stored row by row. The drawing side looks along
 * negative z, so z changes sign between the pose and the modelview matrix or camera position. One
 * test runs the whole chain: project a marker, calibrate from its points, build both matrices and
 * land on the same points again.
 */
#include <gtest/gtest.h>

#include "core/pose_homography.h"
#include "core/pose_matrices.h"
#include "core/tsai_calibration.h"
#include "tests/core/calibration_fixture.h"
#include "tests/float_bits.h"

namespace {

const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(ModelviewFromPose, IdentityRotationGivesTheMirroredTranslation) {
  const double T[3] = {1, 2, 3};
  double m[16];
  modelview_from_pose(T, kIdentity, m);
  // Compared by bits, so the -0.0 entries count: they are zeros of the rotation that had their
  // sign flipped. Of the translation only z is negated.
  const double want[16] = {1, 0, -0.0, 0, 0, 1, -0.0, 0, -0.0, -0.0, 1, 0, 1, 2, -3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(float_bits::bits_of(m[i]), float_bits::bits_of(want[i])) << "index " << i;
}

TEST(ModelviewFromPose, PlacesEachRotationElementByIndex) {
  // The digits name row and column, so 23 is row 2, column 3. Both the third row and the third
  // column are negated, which leaves 33 positive because it is flipped twice.
  const double r[9] = {11, 12, 13, 21, 22, 23, 31, 32, 33};
  const double T[3] = {-4, 5, 6};
  double m[16];
  modelview_from_pose(T, r, m);
  const double want[16] = {11, 21, -31, 0, 12, 22, -32, 0, -13, -23, 33, 0, -4, 5, -6, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], want[i]) << "index " << i;
}

TEST(ProjectionFromFocal, OverlayValues) {
  double m[16];
  projection_from_focal(500, 10, 10000, 320, 240, m);
  // The focal length is divided by half the image size: 500 / 160 = 3.125 across and 500 / 120
  // down. The depth terms follow from near 10 and far 10000: far + near = 10010, far - near =
  // 9990, 2 * far * near = 200000.
  EXPECT_DOUBLE_EQ(m[0], 3.125);
  EXPECT_DOUBLE_EQ(m[5], 500.0 / 120.0);
  EXPECT_EQ(m[8], 0.0);
  EXPECT_EQ(m[9], 0.0);
  EXPECT_DOUBLE_EQ(m[10], -10010.0 / 9990.0);
  EXPECT_EQ(m[11], -1.0);
  EXPECT_DOUBLE_EQ(m[14], -200000.0 / 9990.0);
  for (int i : {1, 2, 3, 4, 6, 7, 12, 13, 15}) EXPECT_EQ(m[i], 0.0) << "index " << i;
}

// Only the two image axes change sign; the depth mapping must stay as it is.
TEST(ProjectionFromFocal, NegativeFocalLengthMirrors) {
  double pos[16], neg[16];
  projection_from_focal(500, 10, 10000, 320, 240, pos);
  projection_from_focal(-500, 10, 10000, 320, 240, neg);
  EXPECT_EQ(neg[0], -pos[0]);
  EXPECT_EQ(neg[5], -pos[5]);
  EXPECT_EQ(neg[10], pos[10]);
  EXPECT_EQ(neg[14], pos[14]);
}

TEST(CameraPosition, IdentityRotation) {
  const double T[3] = {1, 2, 3};
  double x, y, z;
  camera_position(&x, &y, &z, T, kIdentity);
  EXPECT_DOUBLE_EQ(x, -1.0);
  EXPECT_DOUBLE_EQ(y, -2.0);
  EXPECT_DOUBLE_EQ(z, 3.0);
}

TEST(CameraPosition, GeneralPoseIsMinusRTransposedT) {
  const auto p = calib_fixture::make_pose(500, 10, -5, 400, 35, 25, 20);
  double x, y, z;
  camera_position(&x, &y, &z, p.T, p.r);
  double c[3];
  // Column j of the rotation times T, negated: the camera centre in model coordinates.
  // camera_position returns its z with the opposite sign.
  for (int j = 0; j < 3; ++j) c[j] = -(p.r[j] * p.T[0] + p.r[3 + j] * p.T[1] + p.r[6 + j] * p.T[2]);
  EXPECT_NEAR(x, c[0], 1e-9);
  EXPECT_NEAR(y, c[1], 1e-9);
  EXPECT_NEAR(z, -c[2], 1e-9);
}

// The two matrices together draw each model point where the calibration projects it:
// (160 + Xd, 120 + Yd) of a 320 x 240 viewport, from its lower left corner.
TEST(PoseMatrices, DrawModelPointsAtTheirImagePoints) {
  const auto p = calib_fixture::make_pose(500, 10, -5, 400, -30, -30, 15);
  const auto s = calib_fixture::project_marker(p);
  double f, T[3], r[9];
  ASSERT_EQ(tsai_calibrate_coplanar(13, s.xw, s.yw, s.xf, s.yf, &f, T, r), 1);
  double mv[16], pr[16];
  modelview_from_pose(T, r, mv);
  projection_from_focal(f, 10, 10000, 320, 240, pr);
  for (int i = 0; i < 13; ++i) {
    // The marker lies in the plane z = 0, as the coplanar calibration assumes.
    const double w[4] = {s.xw[i], s.yw[i], 0.0, 1.0};
    double eye[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) eye[row] += mv[4 * col + row] * w[col];
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) clip[row] += pr[4 * col + row] * eye[col];
    // Clip w is the depth in front of the camera. The division below would mirror a point with a
    // negative w into the picture.
    ASSERT_GT(clip[3], 0.0) << "point " << i << " behind the camera";
    // Maps -1..1 to 0..320, so the image centre lands on 160.
    const double px = (clip[0] / clip[3] + 1.0) * 160.0;
    const double py = (clip[1] / clip[3] + 1.0) * 120.0;
    EXPECT_NEAR(px, 160.0 + s.xf[i], 1e-6) << "point " << i;
    EXPECT_NEAR(py, 120.0 + s.yf[i], 1e-6) << "point " << i;
    const double depth = clip[2] / clip[3];
    EXPECT_GT(depth, -1.0);
    EXPECT_LT(depth, 1.0);
  }
}

// A known homography and the pairs it maps exactly.
struct HomographyFixture {
  // The last element is 1.1 and not 1, so a result scaled differently from the expected one shows
  // up.
  double h[9] = {1.2, 0.1, 5, -0.2, 0.9, -3, 0.001, 0.002, 1.1};
  void map(double x, double y, double* u, double* v) const {
    const double w = h[6] * x + h[7] * y + h[8];
    *u = (h[0] * x + h[1] * y + h[2]) / w;
    *v = (h[3] * x + h[4] * y + h[5]) / w;
  }
};

TEST(HomographyEstimate, ExactPairsGiveTheHomographyScaledByTheLastPair) {
  const HomographyFixture hf;
  for (int n : {4, 7}) {
    // Four pairs fix the homography exactly, seven overdetermine it. The last pair is (0, 10) with
    // w = 1.12 for four and (5, 5) with w = 1.115 for seven, so the expected scale differs.
    const double xs[7] = {0, 10, 10, 0, 3, 7, 5}, ys[7] = {0, 0, 10, 10, 2, 8, 5};
    double u[7], v[7];
    for (int i = 0; i < n; ++i) hf.map(xs[i], ys[i], &u[i], &v[i]);
    double H[9];
    ASSERT_EQ(homography_estimate(H, n, xs, ys, u, v), 1) << n << " pairs";
    // The last pair's scale is 1: H is the true one divided by that pair's w.
    const double w_last = hf.h[6] * xs[n - 1] + hf.h[7] * ys[n - 1] + hf.h[8];
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(H[i], hf.h[i] / w_last, 1e-9) << n << " pairs, h" << i;
  }
}

TEST(HomographyEstimate, DegenerateOrOutOfRangeInputFailsAndKeepsH) {
  // Four coincident points determine no homography. The arrays hold just these four, so a count
  // above the maximum has to be refused before any pair is read.
  const double same[4] = {2, 2, 2, 2};
  double H[9];
  for (double& e : H) e = 42.0;
  EXPECT_EQ(homography_estimate(H, 4, same, same, same, same), 0);
  EXPECT_EQ(homography_estimate(H, 1, same, same, same, same), 0);
  EXPECT_EQ(homography_estimate(H, 0, same, same, same, same), 0);
  EXPECT_EQ(homography_estimate(H, HOMOGRAPHY_MAX_PAIRS + 1, same, same, same, same), 0);
  for (double e : H) EXPECT_EQ(e, 42.0);
}

TEST(HomographyMapGrid, SpansTheBoundingBoxColumnByColumn) {
  const HomographyFixture hf;
  // Bounding box x 0..10, y 0..20, with the extremes not on pair 0.
  const double xs[5] = {5, 0, 10, 10, 0}, ys[5] = {5, 0, 0, 20, 20};
  double xd[5], yd[5];
  for (int i = 0; i < 5; ++i) hf.map(xs[i], ys[i], &xd[i], &yd[i]);
  double gx[6], gy[6], gu[6], gv[6];
  ASSERT_EQ(homography_map_grid(5, xs, ys, xd, yd, 3, 2, gx, gy, gu, gv), 1);
  // y runs fastest: with two rows, point k is column k / 2 and row k % 2, so k = 3 is (5, 20).
  const double want_x[6] = {0, 0, 5, 5, 10, 10}, want_y[6] = {0, 20, 0, 20, 0, 20};
  for (int k = 0; k < 6; ++k) {
    EXPECT_DOUBLE_EQ(gx[k], want_x[k]) << k;
    EXPECT_DOUBLE_EQ(gy[k], want_y[k]) << k;
    double u, v;
    hf.map(want_x[k], want_y[k], &u, &v);
    EXPECT_NEAR(gu[k], u, 1e-9) << k;
    EXPECT_NEAR(gv[k], v, 1e-9) << k;
  }
  // When the pairs allow no homography, the grid routine reports the failure as well.
  const double same[4] = {1, 1, 1, 1};
  EXPECT_EQ(homography_map_grid(4, same, same, same, same, 2, 2, gx, gy, gu, gv), 0);
}

}  // namespace
