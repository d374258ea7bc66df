// The shared line fit against the plain formulas: bit for bit on random markers, through
// the corner refinement, the identification grid and the calibration points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/corner_selection.h"
#include "core/line_fit.h"
#include "core/marker_candidate.h"
#include "core/marker_identify.h"
#include "tests/core/plain_lines.h"
#include "tests/core/shape_fixture.h"
#include "tests/float_bits.h"

using float_bits::bits_of;
using namespace shape_test;

namespace {

void expect_same(const Vector2& got, const Vector2& want, int round, int point) {
  EXPECT_EQ(bits_of(got.x), bits_of(want.x)) << "round " << round << " point " << point;
  EXPECT_EQ(bits_of(got.y), bits_of(want.y)) << "round " << round << " point " << point;
}

// A convex quadrilateral around (row, col), corners in trace order, each corner moved a
// little off the square so that no two lines of the construction are parallel.
std::vector<Vector2> random_quad(std::mt19937& random, bool whole_pixels) {
  std::uniform_real_distribution<double> centre(80.0, 160.0), size(15.0, 60.0), turn(0.0, 6.2831853),
      wobble(-0.15, 0.15);
  const double r = centre(random), c = centre(random) + 40.0, h = size(random), a = turn(random);
  std::vector<Vector2> q;
  for (int k = 0; k < 4; k++) {
    const double t = a + k * 1.5707963 + wobble(random);
    const double s = h * (1.0 + wobble(random));
    double row = r + s * std::sin(t), col = c + s * std::cos(t);
    if (whole_pixels) row = std::round(row), col = std::round(col);
    q.emplace_back(float(row), float(col));
  }
  return q;
}

bool any_shared_x(const std::vector<Vector2>& q) {
  for (size_t i = 0; i < q.size(); i++)
    for (size_t j = i + 1; j < q.size(); j++)
      if (q[i].x == q[j].x) return true;
  return false;
}

TEST(LineFit, GridMatchesThePlainFormulasBitForBit) {
  std::mt19937 random(20);
  for (int round = 0; round < 2000; round++) {
    const std::vector<Vector2> q = random_quad(random, false);
    Vector2 got[9], want[9];
    build_marker_grid(q.data(), got);
    plain_lines::grid(q.data(), want);
    for (int i = 0; i < 9; i++) expect_same(got[i], want[i], round, i);
  }
}

TEST(LineFit, CalibrationPointsMatchThePlainFormulasBitForBit) {
  std::mt19937 random(21);
  for (int round = 0; round < 2000; round++) {
    const std::vector<Vector2> q = random_quad(random, round % 2 == 0);
    // The record holds (row, column) in the order B, A, C, D; the points are (column, row).
    MarkerCandidate m;
    m.corner_b = q[0], m.corner_a = q[1], m.corner_c = q[2], m.corner_d = q[3];
    m.build_calibration_points(50.0f);
    auto swapped = [](const Vector2& p) { return Vector2(p.y, p.x); };
    Vector2 want[13];
    plain_lines::calibration(swapped(q[2]), swapped(q[1]), swapped(q[0]), swapped(q[3]), want);
    for (int i = 0; i < 13; i++) expect_same(m.image_points[i], want[i] - Vector2(160.0f, 120.0f), round, i);
  }
}

// The contour points of edge q as the refinement takes them: from corner q forward to
// corner q + 1, across the start for the last edge.
std::vector<Vector2> edge_points(const std::vector<Vector2>& contour, int from, int to) {
  std::vector<Vector2> out;
  const int last = int(contour.size()) - 2;
  if (from < to) {
    for (int i = from; i <= to; i++) out.push_back(contour[size_t(i)]);
  } else {
    for (int i = from; i <= last; i++) out.push_back(contour[size_t(i)]);
    for (int i = 0; i <= to; i++) out.push_back(contour[size_t(i)]);
  }
  return out;
}

TEST(LineFit, RefinedCornersMatchThePlainFormulasBitForBit) {
  std::mt19937 random(22);
  int tilted = 0;
  for (int round = 0; round < 1000; round++) {
    const std::vector<Vector2> q = random_quad(random, true);
    const std::vector<Vector2> points = contour_through({q[0], q[1], q[2], q[3]});
    MarkerCandidate contour, candidate;
    set_points(contour, points);
    set_points(candidate, q);
    // Corner k sits at contour index first[k]: the contour starts at q[0] and steps along.
    int first[4], index = 0;
    for (int k = 0; k < 4; k++) {
      while (!(points[size_t(index)] == q[size_t(k)])) index++;
      first[k] = index;
    }
    plain_lines::Line edges[4];
    for (int k = 0; k < 4; k++) edges[k] = plain_lines::fit(edge_points(points, first[k], first[(k + 1) % 4]));
    tilted += !any_shared_x(q);
    refine_corners(contour, candidate);
    ASSERT_EQ(candidate.count(), 4);
    for (int k = 0; k < 4; k++) expect_same(*candidate.vertex(k), plain_lines::meet(edges[k], edges[(k + 1) % 4]), round, k);
  }
  EXPECT_GT(tilted, 900);  // most rounds stay off the rows
}

TEST(LineFit, OnlyPointsOfOneXMakeAFixedLine) {
  struct Case {
    std::vector<Vector2> points;
    bool fixed;
  } cases[] = {
      {{{3, 1}, {3, 9}}, true},
      {{{-0.0f, 1}, {0.0f, 5}}, true},  // -0 == +0
      {{{2.5f, 4}, {2.5f, 4}}, true},   // one point twice
      {{{3, 1}, {3, 9}, {3, 4}}, true},
      {{{3, 1}, {3, 9}, {4, 4}}, false},
      {{{1e30f, 1}, {1e30f, 2}}, true},
      {{{NAN, 1}, {NAN, 2}}, false},            // not finite: as the fit gives it
      {{{INFINITY, 1}, {INFINITY, 2}}, false},  // inf - inf in the denominator
      {{{5, 1}}, true},
  };
  for (const Case& c : cases) {
    LineSums sums;
    for (const Vector2& p : c.points) line_sums_add(sums, p.x, p.y);
    const FittedLine line = line_from_sums(sums);
    EXPECT_EQ(line.at_fixed_x, c.fixed) << c.points[0].x << " " << c.points.size();
    if (line.at_fixed_x) {
      EXPECT_EQ(line.fixed_x, c.points[0].x);
      EXPECT_FALSE(std::isfinite(line.a0));
    }
  }
  EXPECT_FALSE(line_from_sums(LineSums()).at_fixed_x);  // no point at all
}

TEST(LineFit, MeetingPoints) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const FittedLine row_7 = line_through_two(Vector2(7, 1), Vector2(7, 20));
  const FittedLine row_9 = line_through_two(Vector2(9, 1), Vector2(9, 20));
  const FittedLine diagonal = line_through_two(Vector2(0, 2), Vector2(4, 6));  // y = 2 + x
  const FittedLine parallel = line_through_two(Vector2(0, 5), Vector2(4, 9));  // y = 5 + x
  const FittedLine lost = {nan, nan, false, 0.0f};
  struct Case {
    const char* name;
    FittedLine first, second;
    Vector2 want;
  } cases[] = {
      {"fixed then sloped", row_7, diagonal, Vector2(7, 9)},
      {"sloped then fixed", diagonal, row_9, Vector2(9, 11)},
      {"two fixed", row_7, row_9, Vector2(nan, nan)},
      {"one fixed twice", row_7, row_7, Vector2(nan, nan)},
      {"sloped", diagonal, line_through_two(Vector2(0, 10), Vector2(4, 6)), Vector2(4, 6)},
      {"equal slopes", diagonal, parallel, Vector2(INFINITY, INFINITY)},
      {"fixed and not finite", row_7, lost, Vector2(7, nan)},
  };
  for (const Case& c : cases) {
    const Vector2 got = line_meeting(c.first, c.second);
    EXPECT_EQ(bits_of(got.x), bits_of(c.want.x)) << c.name;
    EXPECT_EQ(bits_of(got.y), bits_of(c.want.y)) << c.name;
  }
}

}  // namespace
