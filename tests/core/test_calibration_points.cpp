#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "core/calibration_points.h"
#include "core/marker_candidate.h"

namespace {

// A corner given as (column, row), the way the image points come out.
struct Px {
  double col, row;
};

// Marker corners in the order the record holds them: going around they are B, A, C, D.
struct Quad {
  Px a, b, c, d;
};

void set_corners(MarkerCandidate& m, const Quad& q) {
  // The record holds (row, column).
  m.corner_a.set(float(q.a.row), float(q.a.col));
  m.corner_b.set(float(q.b.row), float(q.b.col));
  m.corner_c.set(float(q.c.row), float(q.c.col));
  m.corner_d.set(float(q.d.row), float(q.d.col));
}

Px mid(Px p, Px q) { return {(p.col + q.col) / 2, (p.row + q.row) / 2}; }
Px lerp(Px p, Px q, double t) { return {p.col + (q.col - p.col) * t, p.row + (q.row - p.row) * t}; }

// The point where the line through p along dir meets the line through a and b.
Px meet(Px p, Px dir, Px a, Px b) {
  const double ex = b.col - a.col, ey = b.row - a.row;
  const double den = dir.col * ey - dir.row * ex;
  const double t = ((a.col - p.col) * ey - (a.row - p.row) * ex) / den;
  return {p.col + dir.col * t, p.row + dir.row * t};
}

// The thirteen image points by plain geometry in double precision, before the centre shift.
void reference_points(const Quad& q, Px* out) {
  const Px C = q.c, A = q.a, B = q.b, D = q.d;
  const Px centre = meet(D, {A.col - D.col, A.row - D.row}, B, C);
  const Px m4 = mid(C, D), m5 = mid(C, A), m6 = mid(A, B), m7 = mid(B, D);
  const Px dir46{m6.col - m4.col, m6.row - m4.row}, dir57{m7.col - m5.col, m7.row - m5.row};
  out[0] = C;
  out[1] = A;
  out[2] = B;
  out[3] = D;
  out[4] = meet(centre, dir46, D, C);
  out[5] = meet(centre, dir57, C, A);
  out[6] = meet(centre, dir46, B, A);
  out[7] = meet(centre, dir57, D, B);
  out[8] = lerp(C, centre, 0.5);
  out[9] = lerp(A, centre, 0.5);
  out[10] = lerp(centre, D, 0.5);
  out[11] = lerp(centre, B, 0.5);
  out[12] = centre;
}

bool finite(const Vector2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

struct QuadCase {
  const char* name;
  Quad quad;
  // Bit i set: image point i is expected not finite.
  unsigned non_finite;
};

void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.name; }

class CalibrationPoints : public ::testing::TestWithParam<QuadCase> {};

TEST_P(CalibrationPoints, ImagePointsFollowTheGeometry) {
  const QuadCase& c = GetParam();
  MarkerCandidate m;
  set_corners(m, c.quad);
  m.build_calibration_points(50.0f);
  ASSERT_EQ(m.calib_point_count, 13);

  Px want[13];
  reference_points(c.quad, want);
  for (int i = 0; i < 13; ++i) {
    const Vector2& ip = m.image_points[i];
    if (c.non_finite & (1u << i)) {
      EXPECT_FALSE(finite(ip)) << "point " << i << " = (" << ip.x << ", " << ip.y << ")";
      continue;
    }
    ASSERT_TRUE(finite(ip)) << "point " << i;
    EXPECT_NEAR(ip.x, want[i].col - 160.0, 2e-3) << "point " << i;
    EXPECT_NEAR(ip.y, want[i].row - 120.0, 2e-3) << "point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Quads, CalibrationPoints,
    ::testing::Values(
        // C->A equals D->B; no line of the construction is vertical.
        QuadCase{"parallelogram", {{120, 150}, {210, 160}, {100, 80}, {190, 90}}, 0},
        // A-B parallel to C-D.
        QuadCase{"trapezoid", {{110, 160}, {160, 170}, {100, 80}, {200, 100}}, 0},
        QuadCase{"perspective", {{112, 171}, {213, 149}, {97, 66}, {201, 83}}, 0},
        // Edges C-A and B-D and the first centre line run along columns: those lines are
        // the columns themselves, and the moved mid-points land on the edges.
        QuadCase{"axis_rectangle", {{100, 160}, {220, 160}, {100, 80}, {220, 80}}, 0},
        QuadCase{"upright_symmetric_trapezoid", {{130, 160}, {190, 160}, {100, 80}, {220, 80}}, 0},
        // Diagonal D-A along a column, the other lines slanted.
        QuadCase{"kite_on_a_column", {{150, 170}, {205, 115}, {95, 110}, {150, 60}}, 0}),
    [](const ::testing::TestParamInfo<QuadCase>& info) { return std::string(info.param.name); });

double distance(const Vector2& p, double col, double row) {
  return std::hypot(p.x - col, p.y - row);
}

TEST(CalibrationPointsShape, ParallelogramKeepsThePlainMidPoints) {
  const Quad q{{120, 150}, {210, 160}, {100, 80}, {190, 90}};
  MarkerCandidate m;
  set_corners(m, q);
  m.build_calibration_points(50.0f);
  const Px plain[4] = {mid(q.c, q.d), mid(q.c, q.a), mid(q.a, q.b), mid(q.b, q.d)};
  for (int i = 0; i < 4; ++i)
    EXPECT_LT(distance(m.image_points[4 + i], plain[i].col - 160, plain[i].row - 120), 1e-3) << i;
  // The common mid-point of the diagonals.
  const Px centre = mid(q.a, q.d);
  EXPECT_LT(distance(m.image_points[12], centre.col - 160, centre.row - 120), 1e-3);
}

TEST(CalibrationPointsShape, TrapezoidMovesOnlyTheMidPointsOfTheSlantedEdges) {
  const Quad q{{110, 160}, {160, 170}, {100, 80}, {200, 100}};
  MarkerCandidate m;
  set_corners(m, q);
  m.build_calibration_points(50.0f);
  const Px m4 = mid(q.c, q.d), m5 = mid(q.c, q.a), m6 = mid(q.a, q.b), m7 = mid(q.b, q.d);
  EXPECT_LT(distance(m.image_points[4], m4.col - 160, m4.row - 120), 1e-3);
  EXPECT_LT(distance(m.image_points[6], m6.col - 160, m6.row - 120), 1e-3);
  EXPECT_GT(distance(m.image_points[5], m5.col - 160, m5.row - 120), 1.0);
  EXPECT_GT(distance(m.image_points[7], m7.col - 160, m7.row - 120), 1.0);
  // Centre: where the diagonals cross, well away from the mean of the corners.
  const double mean_col = (q.a.col + q.b.col + q.c.col + q.d.col) / 4;
  const double mean_row = (q.a.row + q.b.row + q.c.row + q.d.row) / 4;
  EXPECT_GT(distance(m.image_points[12], mean_col - 160, mean_row - 120), 1.0);
}

TEST(CalibrationPointsShape, CornersAreMeasuredFromTheFrameCentre) {
  MarkerCandidate m;
  set_corners(m, Quad{{0, 0}, {210, 160}, {160, 120}, {190, 90}});
  m.build_calibration_points(50.0f);
  EXPECT_EQ(m.image_points[0].x, 0.0f);
  EXPECT_EQ(m.image_points[0].y, 0.0f);
  EXPECT_EQ(m.image_points[1].x, -160.0f);
  EXPECT_EQ(m.image_points[1].y, -120.0f);
}

TEST(CalibrationPointsShape, EqualCornersLoseAllButTheCorners) {
  MarkerCandidate m;
  set_corners(m, Quad{{150, 100}, {150, 100}, {150, 100}, {150, 100}});
  m.code = 40;
  m.valid = 0;
  m.build_calibration_points(50.0f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.image_points[i].x, -10.0f) << i;
    EXPECT_EQ(m.image_points[i].y, -20.0f) << i;
  }
  for (int i = 4; i < 13; ++i) EXPECT_FALSE(finite(m.image_points[i])) << i;
  EXPECT_EQ(m.model_points[12].x, 0.0f);
  // Nothing else of the record changes.
  EXPECT_EQ(m.code, 40);
  EXPECT_EQ(m.valid, 0);
  EXPECT_EQ(m.corner_a.x, 100.0f);
  EXPECT_EQ(m.corner_a.y, 150.0f);
}

TEST(CalibrationPointsModel, SideFiftyGivesTheMarkerGrid) {
  const float want[13][2] = {{-25, -25},    {-25, 25},     {25, 25},     {25, -25},   {0, -25},
                             {-25, 0},      {0, 25},       {25, 0},      {-12.5, -12.5},
                             {-12.5, 12.5}, {12.5, -12.5}, {12.5, 12.5}, {0, 0}};
  // Whatever the corners, finite or not.
  const Quad quads[] = {{{120, 150}, {210, 160}, {100, 80}, {190, 90}},
                        {{1, 1}, {1, 1}, {1, 1}, {1, 1}}};
  for (const Quad& q : quads) {
    MarkerCandidate m;
    set_corners(m, q);
    m.build_calibration_points(50.0f);
    for (int i = 0; i < 13; ++i) {
      EXPECT_EQ(m.model_points[i].x, want[i][0]) << i;
      EXPECT_EQ(m.model_points[i].y, want[i][1]) << i;
    }
  }
}

// Every line of an upright rectangle's construction runs along a row or a column; the
// points come out exactly, (column, row) from the frame centre.
TEST(CalibrationPointsShape, UprightRectangleGivesExactPoints) {
  struct Case {
    const char* name;
    Quad quad;
    float want[13][2];
  } cases[] = {
      {"integer corners",
       {{100, 160}, {220, 160}, {100, 80}, {220, 80}},
       {{-60, -40}, {-60, 40}, {60, 40}, {60, -40}, {0, -40}, {-60, 0}, {0, 40}, {60, 0},
        {-30, -20}, {-30, 20}, {30, -20}, {30, 20}, {0, 0}}},
      {"sub-pixel corners",
       {{100.5f, 160.25f}, {220.5f, 160.25f}, {100.5f, 80.25f}, {220.5f, 80.25f}},
       {{-59.5f, -39.75f}, {-59.5f, 40.25f}, {60.5f, 40.25f}, {60.5f, -39.75f}, {0.5f, -39.75f},
        {-59.5f, 0.25f}, {0.5f, 40.25f}, {60.5f, 0.25f}, {-29.5f, -19.75f}, {-29.5f, 20.25f},
        {30.5f, -19.75f}, {30.5f, 20.25f}, {0.5f, 0.25f}}},
  };
  for (const Case& c : cases) {
    MarkerCandidate m;
    set_corners(m, c.quad);
    m.build_calibration_points(50.0f);
    for (int i = 0; i < 13; ++i) {
      EXPECT_EQ(m.image_points[i].x, c.want[i][0]) << c.name << " point " << i;
      EXPECT_EQ(m.image_points[i].y, c.want[i][1]) << c.name << " point " << i;
    }
  }
}

TEST(LineThroughPointsCalib, FitsTheLineOrGivesNonFiniteForACommonX) {
  const Vector2 p(1, 3), q(3, 7), r(1, 9);
  double a0 = 0, a1 = 0;
  line_through_points_calib(&p, &q, &a0, &a1);
  EXPECT_DOUBLE_EQ(a0, 1.0);
  EXPECT_DOUBLE_EQ(a1, 2.0);
  line_through_points_calib(&p, &r, &a0, &a1);
  EXPECT_FALSE(std::isfinite(a0));
  EXPECT_FALSE(std::isfinite(a1));
}

}  // namespace
