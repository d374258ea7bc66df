// The marker geometry written out plainly, formula by formula, as the tests' reference:
// the least-squares fit y = a0 + a1 * x, the meeting point of two fitted lines, the grid
// of the identification and the image points of the calibration. Lines through points of
// one x are that x, so the reference also covers upright markers.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "core/vector2.h"

namespace plain_lines {

struct Line {
  double a0, a1;
  bool vertical;  // x = at
  float at;
};

inline Line fit(const std::vector<Vector2>& points) {
  double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
  bool same_x = true;
  for (const Vector2& p : points) {
    sx += p.x;
    sy += p.y;
    sxy += double(p.x) * p.y;
    sxx += double(p.x) * p.x;
    same_x = same_x && p.x == points[0].x;
  }
  const double m = double(points.size());
  const double den = m * sxx - sx * sx;
  return {(sy * sxx - sx * sxy) / den, (m * sxy - sx * sy) / den, same_x, points[0].x};
}

// The two-point fit as the formulas give it, sums started from the first point.
inline Line through(const Vector2& p, const Vector2& q) {
  const double sx = double(p.x) + q.x;
  const double sy = double(p.y) + q.y;
  const double sxy = double(p.x) * p.y + double(q.x) * q.y;
  const double sxx = double(p.x) * p.x + double(q.x) * q.x;
  const double d = 2.0 * sxx - sx * sx;
  return {(sy * sxx - sx * sxy) / d, (2.0 * sxy - sx * sy) / d, p.x == q.x, p.x};
}

inline Vector2 meet(const Line& first, const Line& second) {
  if (first.vertical && second.vertical) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return Vector2(nan, nan);
  }
  if (first.vertical) return Vector2(first.at, float(double(first.at) * second.a1 + second.a0));
  if (second.vertical) return Vector2(second.at, float(double(second.at) * first.a1 + first.a0));
  const float x = float((second.a0 - first.a0) / (first.a1 - second.a1));
  return Vector2(x, float(double(x) * first.a1 + first.a0));
}

inline Vector2 half_way(const Vector2& p, const Vector2& q) { return p + (q - p) * 0.5f; }

inline Vector2 step3(const Vector2& from, const Vector2& to) {
  Vector2 v = to - from;
  v.normalize();
  return v * 3.0f;
}

inline void grid(const Vector2 c[4], Vector2 g[9]) {
  for (int i = 0; i < 4; i++) g[i] = c[i];
  const Vector2 p4 = half_way(c[0], c[3]), p5 = half_way(c[0], c[1]);
  const Vector2 p6 = half_way(c[1], c[2]), p7 = half_way(c[2], c[3]);
  g[8] = meet(through(c[3], c[1]), through(c[2], c[0]));
  const Line u = through(g[8], g[8] + step3(p4, p6));
  const Line v = through(g[8], g[8] + step3(p5, p7));
  g[6] = meet(u, through(c[2], c[1]));
  g[4] = meet(u, through(c[3], c[0]));
  g[7] = meet(v, through(c[3], c[2]));
  g[5] = meet(v, through(c[0], c[1]));
}

// Image points (column, row) before the frame centre is taken off, from corners C, A, B, D
// given as (column, row).
inline void calibration(const Vector2& C, const Vector2& A, const Vector2& B, const Vector2& D,
                        Vector2 ip[13]) {
  ip[0] = C, ip[1] = A, ip[2] = B, ip[3] = D;
  const Vector2 p4 = half_way(C, D), p5 = half_way(C, A), p6 = half_way(A, B), p7 = half_way(B, D);
  ip[12] = meet(through(D, A), through(B, C));
  const Vector2 to6 = ip[12] + step3(p4, p6), to7 = ip[12] + step3(p5, p7);
  ip[6] = meet(through(ip[12], to6), through(B, A));
  ip[4] = meet(through(ip[12], to6), through(D, C));
  ip[7] = meet(through(ip[12], to7), through(D, B));
  ip[5] = meet(through(ip[12], to7), through(C, A));
  ip[10] = half_way(ip[12], D);
  ip[11] = half_way(ip[12], B);
  ip[8] = half_way(C, ip[12]);
  ip[9] = half_way(A, ip[12]);
}

}  // namespace plain_lines
