#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/tsai_solve.h"

namespace {

// An n x n system in the solver's stride-137 layout.
struct System {
  std::vector<double> m = std::vector<double>(SOLVE_STRIDE * SOLVE_STRIDE, 0.0);
  std::vector<double> b;
  System(std::initializer_list<std::initializer_list<double>> rows,
         std::initializer_list<double> rhs)
      : b(rhs) {
    int k = 0;
    for (const auto& row : rows) {
      int l = 0;
      for (double v : row) m[SOLVE_STRIDE * k + l++] = v;
      ++k;
    }
  }
  double at(int k, int l) const { return m[SOLVE_STRIDE * k + l]; }
  int solve() { return solve_linear(int(b.size()), m.data(), b.data()); }
};

struct SolveCase {
  const char* name;
  System sys;
  int code;
  std::vector<double> x;  // expected b afterwards
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class SolveLinear : public ::testing::TestWithParam<SolveCase> {};

TEST_P(SolveLinear, ReturnsItsCodeAndLeavesTheRightSide) {
  SolveCase c = GetParam();
  EXPECT_EQ(c.sys.solve(), c.code);
  ASSERT_EQ(c.sys.b.size(), c.x.size());
  for (size_t i = 0; i < c.x.size(); ++i) EXPECT_NEAR(c.sys.b[i], c.x[i], 1e-12) << "b[" << i << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolveLinear,
    ::testing::Values(
        SolveCase{"swapped_identity", System({{0, 1}, {1, 0}}, {2, 3}), SOLVE_OK, {3, 2}},
        SolveCase{"general_3x3",
                  System({{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}}, {8, -11, -3}),
                  SOLVE_OK,
                  {2, 3, -1}},
        SolveCase{"one_by_one", System({{4}}, {8}), SOLVE_OK, {2}},
        // Last pivot is zero after elimination.
        SolveCase{"equal_rows", System({{1, 1}, {1, 1}}, {1, 2}), SOLVE_SINGULAR, {1, 1}},
        // Rows are non-zero but nothing can pivot in column 0.
        SolveCase{"zero_first_column", System({{0, 1}, {0, 2}}, {1, 2}), SOLVE_NO_PIVOT, {1, 2}},
        // A zero row stops the solve before any elimination: b untouched.
        SolveCase{"zero_row", System({{1, 2}, {0, 0}}, {5, 6}), SOLVE_SINGULAR, {5, 6}},
        SolveCase{"tiny_row", System({{1, 2}, {1e-11, -1e-11}}, {5, 6}), SOLVE_SINGULAR, {5, 6}},
        SolveCase{"one_by_one_zero", System({{0}}, {8}), SOLVE_SINGULAR, {8}}),
    [](const ::testing::TestParamInfo<SolveCase>& info) { return std::string(info.param.name); });

TEST(SolveLinearPivot, ChosenByScaledSizeNotBySize) {
  // Row 0 leads with 2 but its scale is 1000 (2/1000); row 1 leads with 1 of scale 1.
  System s({{2, 1000}, {1, 1}}, {1002, 2});
  ASSERT_EQ(s.solve(), SOLVE_OK);
  EXPECT_EQ(s.at(0, 0), 1.0) << "row 1 must have become the pivot row";
  EXPECT_EQ(s.at(0, 1), 1.0);
  EXPECT_NEAR(s.b[0], 1.0, 1e-12);
  EXPECT_NEAR(s.b[1], 1.0, 1e-12);
}

TEST(SolveLinearPivot, OfEqualScaledRowsTheFirstStays) {
  // 1/2 against 2/4: equal, so row 0 keeps the pivot.
  System s({{1, 2}, {2, -4}}, {3, -2});
  ASSERT_EQ(s.solve(), SOLVE_OK);
  EXPECT_EQ(s.at(0, 0), 1.0);
  EXPECT_NEAR(s.b[0], 1.0, 1e-12);
  EXPECT_NEAR(s.b[1], 1.0, 1e-12);
}

TEST(SolveLinearPivot, ScalesAreTakenFromTheReducedMatrix) {
  // After step 0, rows 1 and 2 read (1, 1) and (2, 1000) in columns 1..2; with scales of
  // the whole original rows (both dominated by column 0's 1000) row 2 would win instead.
  System s({{1000, 0, 0}, {1000, 1, 1}, {1000, 2, 1000}}, {1000, 1002, 2002});
  ASSERT_EQ(s.solve(), SOLVE_OK);
  EXPECT_EQ(s.at(1, 1), 1.0) << "original row 1 must be the second pivot row";
  EXPECT_EQ(s.at(1, 2), 1.0);
  for (double v : s.b) EXPECT_NEAR(v, 1.0, 1e-12);
}

TEST(SolveLinear, OutOfRangeSizesAreRefused) {
  double m[1] = {1}, b[1] = {1};
  EXPECT_EQ(solve_linear(0, m, b), SOLVE_SINGULAR);
  EXPECT_EQ(solve_linear(SOLVE_STRIDE + 1, m, b), SOLVE_SINGULAR);
  EXPECT_EQ(b[0], 1.0);
}

TEST(SolveLeastSquares, FitsOnlyTheFirstKColumns) {
  // y = 1 + 2x through three points; columns 2..4 hold values that must not take part.
  const double a[3][5] = {{1, 0, 99, 99, 99}, {1, 1, -7, 3, 5}, {1, 2, 4, 4, 4}};
  double b[3] = {1, 3, 5};
  ASSERT_EQ(solve_least_squares(3, 2, a, b), 1);
  EXPECT_NEAR(b[0], 1.0, 1e-12);
  EXPECT_NEAR(b[1], 2.0, 1e-12);
  EXPECT_EQ(b[2], 5.0) << "entries past k are left alone";
}

TEST(SolveLeastSquares, OverdeterminedGivesTheLeastSquaresSolution) {
  // Mean of 1, 2 and 6 is the one-variable fit.
  const double a[3][5] = {{1}, {1}, {1}};
  double b[3] = {1, 2, 6};
  ASSERT_EQ(solve_least_squares(3, 1, a, b), 1);
  EXPECT_NEAR(b[0], 3.0, 1e-12);
}

TEST(SolveLeastSquares, FailureLeavesTheRightSideAlone) {
  const double a[2][5] = {{1, 2}, {2, 4}};  // rank 1
  double b[2] = {7, 8};
  EXPECT_EQ(solve_least_squares(2, 2, a, b), 0);
  EXPECT_EQ(b[0], 7.0);
  EXPECT_EQ(b[1], 8.0);
  EXPECT_EQ(solve_least_squares(0, 5, a, b), 0) << "no rows: zero normal matrix";
  EXPECT_EQ(b[0], 7.0);
}

}  // namespace
