/*
 * Checks the two-component float vector, the starting state of a corner cell and the point list of
 * a marker candidate. Most expectations are exact float equalities, because they pin down where an
 * intermediate result is rounded and not just its approximate value. The Candidate fixture gives
 * each of its tests a new record_, and points go in by reserving storage first and then appending.
 * Tests that need several lists build their own records in the same order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/marker_candidate.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Vector2, AssignmentReturnsASeparateCopy) {
  Vector2 a(1.0f, 2.0f);
  Vector2 copy = (a = Vector2(3.0f, 4.0f));
  copy.x = 9.0f;
  EXPECT_EQ(a.x, 3.0f);
  EXPECT_EQ(a.y, 4.0f);
}

TEST(Vector2, Comparisons) {
  // The two operators are not opposites: == gives 1 when both components are equal, != gives 1
  // when both differ. A NaN differs from itself, so (NaN, 2) against itself has one differing
  // component and both results are 0.
  struct Case { Vector2 a, b; int equal, differ; };
  const Case cases[] = {
      {{1, 2}, {1, 2}, 1, 0},
      {{1, 2}, {1, 3}, 0, 0},  // one component differs: != still gives 0
      {{1, 2}, {2, 3}, 0, 1},
      {{kNaN, 2}, {kNaN, 2}, 0, 0},
      {{kNaN, kNaN}, {kNaN, kNaN}, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.x << "," << c.a.y << " vs " << c.b.x << "," << c.b.y;
    EXPECT_EQ(c.a != c.b, c.differ) << c.a.x << "," << c.a.y << " vs " << c.b.x << "," << c.b.y;
  }
}

TEST(Vector2, ComponentArithmetic) {
  const Vector2 a(6.0f, 8.0f), b(2.0f, 4.0f);
  struct Case { Vector2 got; float x, y; };
  // Each compound operator gets its own copy of a, so all of them start from (6, 8) and must agree
  // with the plain operators.
  Vector2 add = a, sub = a, mul = a, div = a, scale = a;
  add += b;
  sub -= b;
  mul *= b;
  div /= b;
  scale *= 0.5f;
  const Case cases[] = {{a + b, 8, 12}, {a - b, 4, 4},   {a * b, 12, 32}, {a / b, 3, 2},
                        {a * 0.5f, 3, 4}, {add, 8, 12},  {sub, 4, 4},     {mul, 12, 32},
                        {div, 3, 2},     {scale, 3, 4}};
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    EXPECT_EQ(cases[i].got.x, cases[i].x) << i;
    EXPECT_EQ(cases[i].got.y, cases[i].y) << i;
  }
}

TEST(Vector2, DivisionByScalarMultipliesByTheRoundedReciprocal) {
  const Vector2 a(3.0f, 7.0f);
  const Vector2 q = a / 3.0f;
  const float r = 1.0f / 3.0f;
  EXPECT_EQ(q.x, r * 3.0f);  // 1.0000000298... rounds to 1, but 7 * r differs from 7 / 3
  EXPECT_EQ(q.y, r * 7.0f);
  // Dividing each component directly would round 7 / 3 once and give this other float, so the line
  // fails if the reciprocal is given up.
  EXPECT_NE(q.y, 7.0f / 3.0f);
}

TEST(Vector2, SetAssignAndDot) {
  Vector2 a;
  EXPECT_EQ(a.x, 0.0f);
  EXPECT_EQ(a.y, 0.0f);
  a.set(1.5f, -2.0f);
  Vector2 b;
  b.assign(a);
  EXPECT_EQ(b == a, 1);
  EXPECT_EQ(dot(Vector2(1, 2), Vector2(3, 4)), 11.0f);
  // Products and sum in double, rounded once; float products would give 1.7077812.
  EXPECT_EQ(dot(Vector2(1.00399995f, -0.503999949f), Vector2(3.10279989f, 2.79251981f)),
            1.70778108f);
}

TEST(Vector2, LengthAndNormalize) {
  EXPECT_EQ(Vector2(3, 4).length(), 5.0f);
  EXPECT_TRUE(std::isnan(Vector2(kNaN, 0).length()));
  Vector2 v(3, 4);
  v.normalize();
  EXPECT_EQ(v.x, 0.6f);
  EXPECT_EQ(v.y, 0.8f);
  Vector2 zero;
  // A vector of length 0 has no direction; it must stay (0, 0) and not become NaN through 0 / 0.
  zero.normalize();
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
}

TEST(Vector2, LengthRoundsTheSumOfSquaresToFloat) {
  // 0.75^2 + 1365.5^2 is exact in double; rounded to float first, the root comes out one
  // float step lower.
  EXPECT_EQ(Vector2(0.75f, 1365.5f).length(), 1365.50012f);
  // The sum 1864590.8125 lies midway between two floats and would round to the even one,
  // 1864590.75, whose root is about 1365.500183. That is just under the midpoint of 1365.50012 and
  // 1365.50024, so the lower float results. The unrounded sum has the root 1365.500206, which
  // would round to the upper one.
  EXPECT_NE(Vector2(0.75f, 1365.5f).length(), 1365.50024f);
}

TEST(CornerCell, StartsAtTheOrigin) {
  CornerCell cell;
  EXPECT_EQ(cell.sample == Vector2(0, 0), 1);
  EXPECT_EQ(cell.corner == Vector2(0, 0), 1);
}

class Candidate : public ::testing::Test {
 protected:
  void fill(std::initializer_list<Vector2> points) {
    // A new record has capacity 0, so storage must be reserved before the first append. The two
    // spare places also explain the capacity of 4 that the reset test expects after two points.
    record_.reserve(int(points.size()) + 2);
    for (const Vector2& p : points) record_.append(p);
  }
  MarkerCandidate record_;
};

TEST_F(Candidate, NewRecord) {
  EXPECT_EQ(record_.code, 0);
  EXPECT_EQ(record_.is_valid(), 1);
  EXPECT_EQ(record_.count(), 0);
  EXPECT_EQ(record_.capacity(), 0);
  EXPECT_EQ(record_.vertices, nullptr);
  EXPECT_EQ(record_.corner_a == Vector2(0, 0), 1);
  EXPECT_EQ(record_.prev_corner_d == Vector2(0, 0), 1);
  EXPECT_EQ(record_.model_points[12] == Vector2(0, 0), 1);
}

TEST_F(Candidate, AppendStoresCopiesReachableThroughVertex) {
  record_.reserve(3);
  Vector2 p(1, 2);
  record_.append(p);
  // Changing the source after the append must not reach the stored point.
  p.x = 5;
  EXPECT_EQ(record_.count(), 1);
  EXPECT_EQ(*record_.vertex(0) == Vector2(1, 2), 1);
  // vertex gives the stored point itself.
  record_.vertex(0)->y = 7;
  EXPECT_EQ(record_.vertex(0)->y, 7.0f);
}

TEST_F(Candidate, Perimeter) {
  // Fewer than three points count as no outline and give 0, even for two distinct points. From
  // three on, the edge back to the start is included: the triangle gives 3 + 5 + 4 = 12.
  struct Case { std::vector<Vector2> points; float perimeter; };
  const Case cases[] = {
      {{}, 0.0f},
      {{{3, 3}, {100, -50}}, 0.0f},
      {{{0, 0}, {0, 3}, {4, 0}}, 12.0f},
      {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 40.0f},
      // A raw contour repeats its start: the closing edge counts 0.
      {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, 40.0f},
  };
  for (const Case& c : cases) {
    MarkerCandidate m;
    m.reserve(8);
    for (const Vector2& p : c.points) m.append(p);
    EXPECT_EQ(m.perimeter(), c.perimeter) << c.points.size();
  }
  MarkerCandidate with_nan;
  with_nan.reserve(3);
  for (Vector2 p : {Vector2(0, 0), Vector2(kNaN, 1), Vector2(2, 2)}) with_nan.append(p);
  // A NaN coordinate spoils the edges on both sides of its point, and the sum must pass that on.
  EXPECT_TRUE(std::isnan(with_nan.perimeter()));
}

TEST_F(Candidate, PerimeterAddsEachRootInDoubleBeforeRounding) {
  // Each root rounded to float before its addition would give 14.4969769.
  fill({{0, 0}, {1, 1}, {7, 0}});
  // The edges are the roots of 2 and 37 and then 7, together about 14.4969761, and this is the
  // nearest float.
  EXPECT_EQ(record_.perimeter(), 14.4969759f);
}

TEST_F(Candidate, Centroid) {
  fill({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  // The centroid is the mean of the vertices, formed as their sum times the reciprocal of the
  // count: here 20 * 0.25 = 5 in each component.
  const Vector2 c = record_.centroid();
  EXPECT_EQ(c.x, 5.0f);
  EXPECT_EQ(c.y, 5.0f);
  MarkerCandidate three;
  three.reserve(3);
  for (Vector2 p : {Vector2(0, 0), Vector2(1, 0), Vector2(1, 0)}) three.append(p);
  // The sum 2 times 1/3 rounded to float.
  EXPECT_EQ(three.centroid().x, 2.0f * (1.0f / 3.0f));
}

TEST_F(Candidate, ClearResetInvalidate) {
  fill({{1, 1}, {2, 2}});
  record_.code = 40;
  record_.invalidate();
  EXPECT_EQ(record_.is_valid(), 0);
  // Invalidating only marks the record; its points stay readable.
  EXPECT_EQ(record_.count(), 2);
  record_.reset();
  EXPECT_EQ(record_.is_valid(), 1);
  EXPECT_EQ(record_.count(), 0);
  // A reset empties the list and makes the record valid again but keeps the storage for reuse. The
  // code also survives, so a reused record still carries its old 40 until a new one is set.
  EXPECT_EQ(record_.capacity(), 4);
  EXPECT_EQ(record_.code, 40);

  MarkerCandidate empty;
  empty.invalidate();
  // Clearing must also work on a record that never had storage, and it restores validity too.
  empty.clear();
  EXPECT_EQ(empty.is_valid(), 1);
  EXPECT_EQ(empty.capacity(), 0);
  EXPECT_EQ(empty.vertices, nullptr);
}

TEST_F(Candidate, ReserveReplacesStorageAndEmptiesTheList) {
  fill({{1, 1}, {2, 2}, {3, 3}});
  record_.reserve(1800);
  EXPECT_EQ(record_.count(), 0);
  EXPECT_EQ(record_.capacity(), 1800);
  // Fills the list to exactly its reserved capacity, so index 1799 is the last place.
  for (int i = 0; i < 1800; i++) record_.append(Vector2(float(i), 0));
  EXPECT_EQ(record_.vertex(1799)->x, 1799.0f);
}

}  // namespace
