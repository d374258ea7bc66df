#include "core/line_fit.h"

#include <limits>

FittedLine line_from_sums(const LineSums& s) {
  const double den = s.count * s.sxx - s.sx * s.sx;
  FittedLine line;
  line.a0 = (s.sy * s.sxx - s.sx * s.sxy) / den;
  line.a1 = (s.count * s.sxy - s.sx * s.sy) / den;
  // Only the exact 0 / 0 of points sharing x; a denominator that rounds to 0 for points
  // that do not share it keeps what the division gives.
  line.at_fixed_x = den == 0.0 && s.count > 0 && s.one_x;
  line.fixed_x = s.first_x;
  return line;
}

FittedLine line_through_two(const Vector2& p, const Vector2& q) {
  LineSums s;
  line_sums_add(s, p.x, p.y);
  line_sums_add(s, q.x, q.y);
  return line_from_sums(s);
}

Vector2 line_meeting(const FittedLine& first, const FittedLine& second) {
  if (!first.at_fixed_x && !second.at_fixed_x) {
    const float x = float((second.a0 - first.a0) / (first.a1 - second.a1));
    const float y = float(double(x) * first.a1 + first.a0);
    return Vector2(x, y);
  }
  if (first.at_fixed_x && second.at_fixed_x) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return Vector2(nan, nan);
  }
  const FittedLine& sloped = first.at_fixed_x ? second : first;
  const float x = first.at_fixed_x ? first.fixed_x : second.fixed_x;
  return Vector2(x, float(double(x) * sloped.a1 + sloped.a0));
}
