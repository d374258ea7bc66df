// The synthetic marker renderer that the whole-road tests stand on.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/marker_render.h"

namespace {

int pixel(const MarkerFrame& f, int row, int col) { return f.pixels[size_t(row) * MARKER_FRAME_WIDTH + col]; }

TEST(MarkerRender, UprightSquareLayout) {
  // Side 100 at (120, 160): corners at rows and columns 70 and 170 / 110 and 210.
  const MarkerCorners c = marker_square(120, 160, 100, 0);
  EXPECT_DOUBLE_EQ(c.b.row, 170);
  EXPECT_DOUBLE_EQ(c.b.col, 210);
  EXPECT_DOUBLE_EQ(c.a.row, 170);
  EXPECT_DOUBLE_EQ(c.a.col, 110);
  EXPECT_DOUBLE_EQ(c.c.row, 70);
  EXPECT_DOUBLE_EQ(c.d.col, 210);

  MarkerFrame f = marker_frame_new();
  ASSERT_TRUE(marker_draw_quad(f, 20, c));
  const MarkerLook look;
  // Cells 0 and 1 (light for code 20) meet at corner B: below and right of the centre.
  EXPECT_EQ(pixel(f, 130, 180), look.light);  // cell 0: between B's side and the row axis
  EXPECT_EQ(pixel(f, 140, 165), look.light);  // cell 1: between B and the column axis
  EXPECT_EQ(pixel(f, 110, 140), look.dark);   // cell 4, near C
  EXPECT_EQ(pixel(f, 75, 115), look.dark);    // the dark frame, outside the inner square
  EXPECT_EQ(pixel(f, 30, 30), look.background);
  // Anti-aliased edge: a pixel whose centre lies on the edge is half covered.
  EXPECT_NEAR(pixel(f, 70, 160), (look.dark + look.background) / 2.0, 2.0);
}

TEST(MarkerRender, RefusesWhatItCannotDraw) {
  MarkerFrame f = marker_frame_new();
  const MarkerCorners c = marker_square(120, 160, 60, 10);
  EXPECT_FALSE(marker_draw_quad(f, 35, c));  // no such code
  const MarkerCorners mirrored = {c.b, c.d, c.c, c.a};
  EXPECT_FALSE(marker_draw_quad(f, 40, mirrored));
  const MarkerCorners crossed = {c.b, c.c, c.a, c.d};
  EXPECT_FALSE(marker_draw_quad(f, 40, crossed));
  EXPECT_FALSE(marker_draw_pose(f, 40, marker_pose(500, 50, 0, 0, 0, 0, 0, -400), nullptr));
  EXPECT_FALSE(marker_draw_pose(f, 40, marker_pose(500, 50, 180, 0, 0, 0, 0, 400), nullptr));
  for (auto p : f.pixels) ASSERT_EQ(p, MarkerLook().background);

  // Nearly edge-on and close: corners far outside the frame are clipped, not converted.
  MarkerCorners far;
  ASSERT_TRUE(marker_draw_pose(f, 40, marker_pose(500, 50, 0, 60, 0, 0, 0, 21.6506351), &far));
  EXPECT_GT(std::fabs(far.b.col - 160) + std::fabs(far.d.col - 160), 1e10);
}

TEST(MarkerRender, PoseCornersFollowThePinholeModel) {
  const MarkerPose pose = marker_pose(500, 50, 30, -20, 15, 10, -5, 400);
  MarkerFrame f = marker_frame_new();
  MarkerCorners c;
  ASSERT_TRUE(marker_draw_pose(f, 50, pose, &c));
  // Corner B is the model point (+25, +25, 0).
  const double* r = pose.r;
  const double xc = r[0] * 25 + r[1] * 25 + pose.t[0];
  const double yc = r[3] * 25 + r[4] * 25 + pose.t[1];
  const double zc = r[6] * 25 + r[7] * 25 + pose.t[2];
  EXPECT_NEAR(c.b.col, 160 + 500 * xc / zc, 1e-9);
  EXPECT_NEAR(c.b.row, 120 + 500 * yc / zc, 1e-9);
  // The rotation is orthonormal.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double d = 0;
      for (int k = 0; k < 3; k++) d += r[i * 3 + k] * r[j * 3 + k];
      EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-12);
    }
  // The same pose drawn by its corners gives the same picture up to the anti-aliasing.
  MarkerFrame g = marker_frame_new();
  ASSERT_TRUE(marker_draw_quad(g, 50, c));
  int differ = 0;
  for (size_t i = 0; i < f.pixels.size(); i++) differ += std::abs(f.pixels[i] - g.pixels[i]) > 8;
  EXPECT_EQ(differ, 0);
}

TEST(MarkerRender, BlurAndNoise) {
  MarkerFrame flat = marker_frame_new();
  marker_frame_blur(flat, 1.5);
  for (auto p : flat.pixels) ASSERT_EQ(p, MarkerLook().background);

  MarkerFrame a = marker_frame_new(), b = marker_frame_new();
  marker_frame_noise(a, 5.0, 3);
  marker_frame_noise(b, 5.0, 3);
  EXPECT_EQ(a.pixels, b.pixels);  // seeded
  double sum = 0, sq = 0;
  for (auto p : a.pixels) sum += p - 210.0, sq += (p - 210.0) * (p - 210.0);
  const double n = double(a.pixels.size());
  EXPECT_NEAR(sum / n, 0.0, 0.2);
  EXPECT_NEAR(std::sqrt(sq / n), 5.0, 0.2);

  MarkerFrame edge = marker_frame_new();
  marker_draw_quad(edge, 40, marker_square(120, 160, 100, 0));
  marker_frame_blur(edge, 1.0);
  // Blur spreads the edge at row 70 over several rows, keeping it centred there.
  EXPECT_GT(pixel(edge, 68, 160), pixel(edge, 70, 160));
  EXPECT_GT(pixel(edge, 70, 160), pixel(edge, 72, 160));
  EXPECT_NEAR(pixel(edge, 70, 160), (40 + 210) / 2.0, 3.0);
}

}  // namespace
