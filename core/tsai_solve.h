// Double-precision solvers under the camera calibration and the pose routines.
#pragma once

// Row stride of every matrix that solve_linear works on: element (k, l) is at 137 * k + l,
// so a system has at most 137 unknowns.
constexpr int SOLVE_STRIDE = 137;

// Results of solve_linear.
enum : int {
  SOLVE_OK = 0,
  SOLVE_NO_PIVOT = 1,   // some column has no element large enough to pivot on
  SOLVE_SINGULAR = -1,  // a remaining row, or the last pivot, is too small
};

// Gaussian elimination with scaled partial pivoting of the n x n system m * x = b
// (1 <= n <= 137). m is overwritten; b holds the solution on SOLVE_OK and a partly
// reduced right side otherwise.
int solve_linear(int n, double* m, double* b);

// Least-squares solution of the rows x 5 system a * x = b in its first k variables
// (1 <= k <= 5; variable j uses column j) through the normal equations. Returns 1 and
// puts the solution in b[0 .. k-1], or 0 and leaves b alone.
int solve_least_squares(int rows, int k, const double (*a)[5], double* b);
