// Least-squares lines y = a0 + a1 * x through points (x, y), and where two of them meet.
// Shared by the corner refinement and the identification grid, whose points are
// (row, column), and by the calibration points, which are (column, row).
#pragma once

#include "core/vector2.h"

// A fitted line. The fit divides by m * Sxx - Sx^2, which is 0 / 0 when every point has
// the same x: such a line is kept exactly as x = fixed_x, its a0 and a1 being what the
// division gave (not finite).
struct FittedLine {
  double a0;
  double a1;
  bool at_fixed_x;
  float fixed_x;
};

// The sums of a fit, taken in double in the order the points come. The first point sets
// them (its own value, not 0 + the value, which differs for -0).
struct LineSums {
  double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
  int count = 0;
  float first_x = 0.0f;
  bool one_x = true;  // every point so far has x == first_x
};

inline void line_sums_add(LineSums& s, float x, float y) {
  if (s.count == 0) {
    s = LineSums{x, y, double(x) * y, double(x) * x, 1, x, true};
    return;
  }
  s.sx += x;
  s.sy += y;
  s.sxy += double(x) * y;
  s.sxx += double(x) * x;
  s.count++;
  s.one_x = s.one_x && x == s.first_x;
}

FittedLine line_from_sums(const LineSums& s);

// The line through two points: the fit of those two.
FittedLine line_through_two(const Vector2& p, const Vector2& q);

// (x, y) where the lines meet: x in double, rounded to float, then y in double from that
// float on the first line (on the second when the first is x = fixed_x), rounded to float.
// Lines of equal slope, and two lines of fixed x, meet nowhere: the result is not finite.
Vector2 line_meeting(const FittedLine& first, const FittedLine& second);
