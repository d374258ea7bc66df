#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/corner_selection.h"
#include "core/polygon_simplify.h"
#include "tests/core/shape_fixture.h"

using namespace shape_test;

namespace {

void expect_points(const MarkerCandidate& list, const std::vector<Vector2>& expected) {
  ASSERT_EQ(list.count(), int(expected.size()));
  for (int i = 0; i < list.count(); i++) {
    EXPECT_EQ(list.vertex(i)->x, expected[size_t(i)].x) << "point " << i;
    EXPECT_EQ(list.vertex(i)->y, expected[size_t(i)].y) << "point " << i;
  }
}

TEST(SelectCorners, FewVerticesAreLeftAlone) {
  MarkerCandidate polygon;
  set_points(polygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  EXPECT_EQ(select_corners(polygon), 1);
  expect_points(polygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  set_points(polygon, {{0, 0}, {0, 10}, {10, 10}});
  EXPECT_EQ(select_corners(polygon), 0);
  expect_points(polygon, {{0, 0}, {0, 10}, {10, 10}});
}

// Which vertices survive depends on the slot rule: after a vertex that does not qualify
// the target is slot 0, so later corners overwrite earlier ones there.
TEST(SelectCorners, SlotRuleTable) {
  struct Case {
    const char* name;
    std::vector<Vector2> polygon;
    std::vector<Vector2> corners;
  } cases[] = {
      {"vertex 0 on the top edge is dropped",
       {{0, 20}, {0, 40}, {40, 40}, {40, 0}, {0, 0}},
       {{0, 40}, {40, 40}, {40, 0}, {0, 0}}},
      // C N C N C C: slot 0 takes 0, then 2, then 4; slot 1 takes 5; slots 2, 3 stay empty.
      {"C N C N C C",
       {{0, 0}, {0, 10}, {0, 20}, {10, 20}, {20, 20}, {20, 0}},
       {{0, 0}, {0, 0}, {20, 20}, {20, 0}}},
      {"five corners: the last two share slot 0",
       {{0, 0}, {0, 30}, {20, 40}, {40, 30}, {40, 0}},
       {{0, 30}, {20, 40}, {40, 30}, {40, 0}}},
      // A vertex equal to its successor gets |cos| 0 and qualifies.
      {"repeated vertex qualifies",
       {{0, 0}, {0, 10}, {0, 10}, {0, 20}, {20, 20}},
       {{0, 0}, {0, 10}, {0, 20}, {20, 20}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkerCandidate polygon;
    set_points(polygon, c.polygon);
    polygon.invalidate();
    ASSERT_EQ(select_corners(polygon), 1);
    expect_points(polygon, c.corners);
    EXPECT_EQ(polygon.is_valid(), 1);  // the list is cleared before the corners go in
  }
}

// The filled diamond |row - 30| + |col - 40| <= 20: every edge a run of diagonal steps.
BinaryFrame diamond_frame() {
  BinaryFrame frame;
  for (int r = 10; r <= 50; r++)
    for (int c = 20; c <= 60; c++)
      if (std::abs(r - 30) + std::abs(c - 40) <= 20) frame.set(r, c, 0);
  return frame;
}

TEST(RefineCorners, DiamondCornersComeBackTurnedByOnePlace) {
  Traced traced(diamond_frame());
  ASSERT_EQ(traced.count, 1);
  MarkerCandidate& contour = traced[0];
  ASSERT_EQ(contour.count(), 81);
  MarkerCandidate candidate;
  simplify_contour(contour, candidate, 5.5f);
  expect_points(candidate, {{10, 40}, {30, 60}, {50, 40}, {30, 20}});
  ASSERT_EQ(select_corners(candidate), 1);

  // Edge 3 runs from the last corner across the contour's start back to the first.
  const double a0_expected[] = {30, 90, -10, 50};
  const double a1_expected[] = {1, -1, 1, -1};
  for (int q = 0; q < 4; q++) {
    double a0 = 0, a1 = 0;
    fit_edge_line(contour, *candidate.vertex(q), *candidate.vertex((q + 1) % 4), &a0, &a1);
    EXPECT_NEAR(a0, a0_expected[q], 1e-9) << "edge " << q;
    EXPECT_NEAR(a1, a1_expected[q], 1e-12) << "edge " << q;
  }
  refine_corners(contour, candidate);
  expect_points(candidate, {{30, 60}, {50, 40}, {30, 20}, {10, 40}});
}

TEST(FitEdgeLine, LookUpRules) {
  // A contour whose pixel (0, 5) occurs twice; the fit starts at its first occurrence.
  MarkerCandidate contour;
  set_points(contour, {{0, 0}, {0, 5}, {3, 8}, {0, 5}, {6, 2}, {0, 0}});
  double a0 = 99, a1 = 99;
  fit_edge_line(contour, Vector2(0, 5), Vector2(6, 2), &a0, &a1);
  double b0 = 0, b1 = 0;
  fit_edge_line_indexed(contour, Vector2(), Vector2(), 1, 4, &b0, &b1);
  EXPECT_EQ(a0, b0);
  EXPECT_EQ(a1, b1);
  fit_edge_line_indexed(contour, Vector2(), Vector2(), 3, 4, &b0, &b1);
  EXPECT_NE(a1, b1);  // the later occurrence would give another line

  // A corner that is not on the contour, or only as its closing repeat: nothing written.
  a0 = a1 = 99;
  fit_edge_line(contour, Vector2(1, 1), Vector2(6, 2), &a0, &a1);
  EXPECT_EQ(a0, 99);
  EXPECT_EQ(a1, 99);
  MarkerCandidate open;
  set_points(open, {{1, 1}, {2, 2}, {3, 3}, {9, 9}});
  fit_edge_line(open, Vector2(1, 1), Vector2(9, 9), &a0, &a1);
  EXPECT_EQ(a0, 99);
}

TEST(FitEdgeLine, PointsOnOneRowGiveNonFiniteLines) {
  MarkerCandidate contour;
  set_points(contour, contour_through({{10, 10}, {10, 30}, {30, 50}, {40, 5}}));
  double a0 = 0, a1 = 0;
  fit_edge_line(contour, Vector2(10, 10), Vector2(10, 30), &a0, &a1);
  EXPECT_FALSE(std::isfinite(a0));
  EXPECT_FALSE(std::isfinite(a1));
}

// An edge whose contour points all lie on one row is that row: its two ends are corners on
// the row, each on the other edge through it.
TEST(RefineCorners, EdgesAlongRowsAreThoseRows) {
  // Only edge 0 lies along a row. Edge 1 is the pixel diagonal column = 20 + row; edge 3
  // is fitted to rounded steps, and its corner is taken on it at row 10.
  const std::vector<Vector2> points = contour_through({{10, 10}, {10, 30}, {30, 50}, {40, 5}});
  MarkerCandidate contour;
  set_points(contour, points);
  MarkerCandidate candidate;
  set_points(candidate, {{10, 10}, {10, 30}, {30, 50}, {40, 5}});
  double a0 = 0, a1 = 0;
  fit_edge_line(contour, Vector2(40, 5), Vector2(10, 10), &a0, &a1);
  ASSERT_TRUE(std::isfinite(a0) && std::isfinite(a1));
  refine_corners(contour, candidate);
  ASSERT_EQ(candidate.count(), 4);
  EXPECT_EQ(*candidate.vertex(0), Vector2(10, 30));
  EXPECT_EQ(*candidate.vertex(3), Vector2(10, float(10.0 * a1 + a0)));
  for (int k = 1; k <= 2; k++) EXPECT_TRUE(std::isfinite(candidate.vertex(k)->x)) << k;

  // Filled rectangles along rows and columns, small and wide: the refined
  // corners are the corner pixels themselves, turned by one place.
  struct Square {
    int r0, c0, r1, c1;
  } squares[] = {{20, 40, 40, 60}, {5, 250, 14, 310}, {100, 7, 140, 300}};
  for (const Square& sq : squares) {
    SCOPED_TRACE("square from row " + std::to_string(sq.r0) + " column " + std::to_string(sq.c0));
    BinaryFrame frame;
    for (int r = sq.r0; r <= sq.r1; r++)
      for (int c = sq.c0; c <= sq.c1; c++) frame.set(r, c, 0);
    Traced traced(frame);
    simplify_contour(traced[0], candidate, 5.5f);
    ASSERT_EQ(select_corners(candidate), 1);
    const std::vector<Vector2> polygon = points_of(candidate);
    refine_corners(traced[0], candidate);
    expect_points(candidate, {polygon[1], polygon[2], polygon[3], polygon[0]});
    const std::vector<Vector2> pixels = {Vector2(float(sq.r0), float(sq.c0)), Vector2(float(sq.r0), float(sq.c1)),
                                         Vector2(float(sq.r1), float(sq.c1)), Vector2(float(sq.r1), float(sq.c0))};
    for (const Vector2& p : pixels)
      EXPECT_NE(std::find(polygon.begin(), polygon.end(), p), polygon.end()) << p.x << ", " << p.y;
  }

  // Two neighbouring edges along rows are parallel and meet nowhere.
  MarkerCandidate zigzag;
  set_points(zigzag, {{10, 10}, {10, 20}, {10, 30}, {20, 20}, {10, 10}});
  set_points(candidate, {{10, 10}, {10, 20}, {10, 30}, {20, 20}});
  refine_corners(zigzag, candidate);
  EXPECT_FALSE(std::isfinite(candidate.vertex(0)->x));
  EXPECT_FALSE(std::isfinite(candidate.vertex(0)->y));
  for (int k = 1; k < 4; k++) EXPECT_TRUE(std::isfinite(candidate.vertex(k)->x)) << k;
}

TEST(FindCornersKCosine, FindsTheDiamondCornersAndRefinesFromTheirIndices) {
  Traced traced(diamond_frame());
  MarkerCandidate& contour = traced[0];
  MarkerCandidate candidate;  // no storage: the finder reserves room for four points
  testing::internal::CaptureStdout();
  EXPECT_EQ(find_corners_k_cosine(contour, candidate), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("numOfCandidates : ", 0), 0u) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;

  // The trace meets the corners at indices 0, 20, 40 and 60.
  const int expected[] = {0, 20, 40, 60};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(candidate.corner_indices[k], expected[k]) << k;
    EXPECT_EQ(contour.corner_indices[k], expected[k]) << k;
  }
  expect_points(candidate, {{10, 40}, {30, 60}, {50, 40}, {30, 20}});

  refine_corners_indexed(contour, candidate);
  expect_points(candidate, {{30, 60}, {50, 40}, {30, 20}, {10, 40}});
  EXPECT_EQ(contour.count(), 0);
}

TEST(FindCornersKCosine, ShortContourIsLeftAlone) {
  MarkerCandidate contour;
  set_points(contour, {{1, 1}, {1, 2}, {2, 2}, {1, 1}});
  MarkerCandidate candidate;
  set_points(candidate, {{7, 7}});
  EXPECT_EQ(find_corners_k_cosine(contour, candidate), 1);
  expect_points(candidate, {{7, 7}});
}

}  // namespace
