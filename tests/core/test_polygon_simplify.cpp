/*
 * Checks the reduction of a traced contour to its corners, from the inside out.
 * farthest_from_segment finds the inner point that lies farthest from the segment between two
 * ends, douglas_peucker splits a point list at such points while they exceed epsilon, and
 * simplify_contour runs this on a closed contour and stores the result in a MarkerCandidate. The
 * distance rule is checked against a plain version, bit for bit, because a tie or a last-bit
 * difference can select another corner. simplify_contour passes its input through the global g_dp_
 * arrays, so each call overwrites what the last one left there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "core/polygon_simplify.h"
#include "tests/core/shape_fixture.h"
#include "tests/float_bits.h"

using namespace shape_test;

namespace {

// px, py is the single inner point; the ends are fixed at (0, 0) and (10, 0).
struct DistanceCase {
  const char* name;
  double px, py;
  double expected;
};

// Segment (0, 0) to (10, 0); one inner point between the two ends.
TEST(FarthestFromSegment, DistanceRuleTable) {
  // The rule is not symmetric. Beyond the end, (13, 4) measures to the end point, sqrt(9 + 16) =
  // 5, but before the start, (-3, 4) measures to the extended line and gives 4, not 5.
  const DistanceCase cases[] = {
      {"before the start: to the line", -3, 4, 4.0},
      {"beyond the end: to the end point", 13, 4, 5.0},
      {"projection at the start: to the start", 0, 4, 4.0},
      {"within the segment: to the line", 5, -2, 2.0},
      {"projection at the end: to the end", 10, 3, 3.0},
      {"far before the start: still the line", -30, 1, 1.0},
  };
  for (const auto& c : cases) {
    const double x[] = {0, c.px, 10};
    const double y[] = {0, c.py, 0};
    int index = -7;
    double d = -7;
    ASSERT_EQ(farthest_from_segment(3, x, y, 0, 2, &index, &d), 0) << c.name;
    EXPECT_EQ(index, 1) << c.name;
    EXPECT_DOUBLE_EQ(d, c.expected) << c.name;
  }
}

// Points 0 and 3 coincide, as the ends of a closed contour do. Such a segment has no direction to
// project on, so plain distance from the start takes over.
TEST(FarthestFromSegment, CoincidentEndsMeasureFromTheStart) {
  const double x[] = {2, 5, 2, 2};
  const double y[] = {2, 6, 9, 2};
  int index;
  double d;
  ASSERT_EQ(farthest_from_segment(4, x, y, 0, 3, &index, &d), 0);
  EXPECT_EQ(index, 2);  // (2, 9) is 7 from the start, (5, 6) only 5
  EXPECT_DOUBLE_EQ(d, 7.0);
}

TEST(FarthestFromSegment, TiesAndNothingAboveZero) {
  {
    const double x[] = {0, 3, 7, 10};
    const double y[] = {0, 2, -2, 0};  // both inner points at distance 2
    int index;
    double d;
    ASSERT_EQ(farthest_from_segment(4, x, y, 0, 3, &index, &d), 0);
    // A later point replaces the best one only if it is strictly farther, so the first of equal
    // points wins.
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(d, 2.0);
  }
  {
    const double x[] = {0, 4, 10};
    const double y[] = {0, 0, 0};  // on the segment
    int index = -7;
    double d = -7;
    ASSERT_EQ(farthest_from_segment(3, x, y, 0, 2, &index, &d), 0);
    // Index 0 with distance 0 means that no point was found. It is written, not left alone, so a
    // caller has to look at the distance before using the index.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(d, 0.0);
  }
}

// The distance rule with a square root for every point, as written.
void plain_farthest(const std::vector<double>& x, const std::vector<double>& y, int first, int last,
                    int* index, double* distance) {
  auto between = [](double x0, double y0, double x1, double y1) {
    const double dx = x0 - x1, dy = y0 - y1;
    return std::sqrt(dx * dx + dy * dy);
  };
  const double sx = x[size_t(first)], sy = y[size_t(first)], ex = x[size_t(last)], ey = y[size_t(last)];
  const double len = std::sqrt((ex - sx) * (ex - sx) + (ey - sy) * (ey - sy));
  *index = 0;
  *distance = 0.0;
  for (int i = first + 1; i < last; i++) {
    const double px = x[size_t(i)], py = y[size_t(i)];
    double d;
    // Up to this length the segment counts as a single point, which also keeps the divisions by
    // len away from zero.
    if (len > 1e-5) {
      const double ax = px - sx, ay = py - sy;
      // t is the signed length of the projection along the segment, from 0 at the start to len at
      // the end.
      const double t = ax * ((ex - sx) / len) + ay * ((ey - sy) / len);
      // A negative t matches neither of the first two branches and falls through to the distance
      // from the line: (-3, 4) has t = -3 and gives 4.
      if (std::fabs(t) < 1e-5) d = between(px, py, sx, sy);
      else if (t > len - 1e-5) d = between(px, py, ex, ey);
      else d = std::fabs(ax * (-(ey - sy) / len) + ay * ((ex - sx) / len));
    } else {
      d = between(px, py, sx, sy);
    }
    // Strictly greater keeps the first of equal points. A NaN distance compares false, so a point
    // with a NaN coordinate is never chosen.
    if (d > *distance) {
      *distance = d;
      *index = i;
    }
  }
}

TEST(FarthestFromSegment, MatchesThePlainRuleBitForBit) {
  // Closed runs (first and last point equal) and open segments over pixel coordinates,
  // which tie often, and over fractional ones that differ only in the last bits, with an
  // occasional NaN.
  std::mt19937 random(17);
  for (int round = 0; round < 2000; round++) {
    const int n = 2 + int(random() % 40);
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      if (round % 2) {
        x[size_t(i)] = double(random() % 12);
        y[size_t(i)] = double(random() % 12);
      } else {
        // Doubles near 100 are 2^-46 apart, so adding up to 63 * 2^-50 rounds to 100 or one of the
        // next four values.
        x[size_t(i)] = 100.0 + std::ldexp(double(random() % 64), -50);
        y[size_t(i)] = std::uniform_real_distribution<double>(-50, 50)(random);
      }
      if (random() % 97 == 0) x[size_t(i)] = std::numeric_limits<double>::quiet_NaN();
    }
    // first is at most n - 2, so the modulus for last is at least 1 and last stays below n.
    // Neighbouring indices also occur and leave no inner point.
    const int first = int(random() % unsigned(n - 1));
    const int last = first + 1 + int(random() % unsigned(n - 1 - first));
    if (round % 3 == 0) {
      x[size_t(last)] = x[size_t(first)];
      y[size_t(last)] = y[size_t(first)];
    }
    int index = -1, expected_index = -1;
    double d = -1, expected = -1;
    ASSERT_EQ(farthest_from_segment(n, x.data(), y.data(), first, last, &index, &d), 0);
    plain_farthest(x, y, first, last, &expected_index, &expected);
    EXPECT_EQ(index, expected_index) << "round " << round;
    EXPECT_EQ(float_bits::bits_of(d), float_bits::bits_of(expected)) << "round " << round;
  }
}

TEST(FarthestFromSegment, ErrorsWriteNothing) {
  const double x[] = {0, 1, 2};
  const double y[] = {0, 1, 0};
  // -1 stands for an index out of range or in the wrong order, -2 for missing points. The case
  // with n = 0 expects -2 although index 0 is out of range as well, so the points are checked
  // first.
  struct {
    int n, first, last;
    const double *x, *y;
    int expected;
  } cases[] = {
      {3, -1, 2, x, y, -1}, {3, 0, -1, x, y, -1}, {3, 0, 4, x, y, -1},
      {3, 3, 1, x, y, -1},  {3, 0, 3, x, y, -1},  {0, 0, 0, x, y, -2},
      {3, 0, 2, nullptr, y, -2}, {3, 0, 2, x, nullptr, -2},
  };
  for (const auto& c : cases) {
    int index = -7;
    double d = -7;
    EXPECT_EQ(farthest_from_segment(c.n, c.x, c.y, c.first, c.last, &index, &d), c.expected)
        << c.n << " " << c.first << " " << c.last;
    EXPECT_EQ(index, -7);
    EXPECT_EQ(d, -7);
  }
}

TEST(DouglasPeucker, PointAtEpsilonIsNotKept) {
  const double x[] = {0, 5, 10};
  const double y[] = {0, 2, 0};
  // The inner point lies exactly 2 from the chord: epsilon 2.0 drops it and leaves the two ends,
  // 1.999 keeps it.
  for (const auto& [eps, kept] : {std::pair{2.0, 2}, std::pair{1.999, 3}}) {
    int n = -1;
    // douglas_peucker allocates both output arrays; the caller owns them and releases them with
    // free.
    double *xo = nullptr, *yo = nullptr;
    ASSERT_EQ(douglas_peucker(3, x, y, eps, &n, &xo, &yo), 1);
    EXPECT_EQ(n, kept) << eps;
    EXPECT_EQ(xo[0], 0);
    EXPECT_EQ(xo[n - 1], 10);
    std::free(xo);
    std::free(yo);
  }
}

TEST(DouglasPeucker, KeepsSplitPointsInInputOrder) {
  // The first split takes the far apex (11, 8.1); on its left half (2, 0) lies 1.19 from
  // the chord, every other point less than 1.
  const double x[] = {0, 1, 2, 10, 11, 12, 20};
  const double y[] = {0, 0.1, 0, 8, 8.1, 8, 0};
  int n;
  double *xo, *yo;
  ASSERT_EQ(douglas_peucker(7, x, y, 1.0, &n, &xo, &yo), 1);
  ASSERT_EQ(n, 4);
  // The apex at 11 is found before the point at 2, yet the output follows the input order, not the
  // order of the splits.
  const double ex[] = {0, 2, 11, 20};
  for (int i = 0; i < n; i++) EXPECT_EQ(xo[i], ex[i]) << i;
  std::free(xo);
  std::free(yo);
}

TEST(SimplifyContour, FilledSquareKeepsItsFourCornersInTraceOrder) {
  BinaryFrame frame;
  for (int r = 20; r <= 30; r++)
    for (int c = 40; c <= 50; c++) frame.set(r, c, 0);
  Traced traced(frame);
  ASSERT_EQ(traced.count, 1);
  // An 11 x 11 square has 4 * 10 = 40 border pixels, and the trace repeats its start at the end.
  // The corners are therefore at indices 0, 10, 20 and 30, and the repeated point is left out of
  // the polygon.
  ASSERT_EQ(traced[0].count(), 41);
  MarkerCandidate polygon;  // no storage yet: the simplification reserves it
  simplify_contour(traced[0], polygon, 5.5f);
  ASSERT_EQ(polygon.count(), 4);
  const Vector2 expected[] = {{20, 40}, {20, 50}, {30, 50}, {30, 40}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(*polygon.vertex(i), expected[i]) << i;
    EXPECT_EQ(*polygon.vertex(i), *traced[0].vertex(10 * i));
  }
  EXPECT_EQ(g_dp_rows[40], 20.0);  // the input of the last call stays in the arrays
  EXPECT_EQ(g_dp_cols[10], 50.0);
}

TEST(SimplifyContour, DegenerateInputs) {
  MarkerCandidate polygon;
  // Old points and a cleared valid flag, so the next call has to replace both.
  set_points(polygon, {{1, 1}, {2, 2}, {3, 3}});
  polygon.invalidate();

  // Nothing farther than epsilon from the start pixel: only the start stays.
  MarkerCandidate small;
  // The far corner is sqrt(9 + 9) = 4.24 from the start, below the epsilon of 5.5.
  set_points(small, contour_through({{10, 10}, {10, 13}, {13, 13}, {13, 10}}));
  simplify_contour(small, polygon, 5.5f);
  ASSERT_EQ(polygon.count(), 1);
  EXPECT_EQ(*polygon.vertex(0), Vector2(10, 10));
  EXPECT_EQ(polygon.is_valid(), 1);

  // The last point is taken for the closing one and dropped without a comparison, so (40, 50)
  // disappears although it is far away.
  MarkerCandidate two;
  set_points(two, {{4, 5}, {40, 50}});
  simplify_contour(two, polygon, 5.5f);
  ASSERT_EQ(polygon.count(), 1);
  EXPECT_EQ(*polygon.vertex(0), Vector2(4, 5));

  MarkerCandidate empty;
  simplify_contour(empty, polygon, 5.5f);
  EXPECT_EQ(polygon.count(), 0);

  // One point more than the coordinate arrays hold: refused, not overrun.
  MarkerCandidate long_list;
  long_list.reserve(DP_MAX_POINTS + 1);
  // The loop includes DP_MAX_POINTS itself and so appends one point too many. The polygon is
  // refilled afterwards, so that a count of 0 proves it was cleared.
  for (int i = 0; i <= DP_MAX_POINTS; i++) long_list.append(Vector2(float(i % 200), float(i / 200)));
  set_points(polygon, {{1, 1}, {2, 2}, {3, 3}});
  simplify_contour(long_list, polygon, 5.5f);
  EXPECT_EQ(polygon.count(), 0);
}

TEST(SimplifyContour, GrowsTheStorageOnlyWhenNeeded) {
  MarkerCandidate contour;
  set_points(contour, contour_through({{10, 10}, {10, 60}, {40, 80}, {70, 60}, {70, 10}, {40, 0}}));
  MarkerCandidate polygon;
  // Three places are too few for six corners plus the closing point, so the storage grows to 7.
  // The later reserve of 50 is enough and must not shrink.
  polygon.reserve(3);
  simplify_contour(contour, polygon, 5.5f);
  EXPECT_EQ(polygon.count(), 6);
  EXPECT_EQ(polygon.capacity(), 7);  // room for every kept point, the closing one included
  polygon.reserve(50);
  simplify_contour(contour, polygon, 5.5f);
  EXPECT_EQ(polygon.count(), 6);
  EXPECT_EQ(polygon.capacity(), 50);
}

}  // namespace
