#include "core/polygon_simplify.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

double g_dp_rows[DP_MAX_POINTS];
double g_dp_cols[DP_MAX_POINTS];

namespace {

// Two doubles in one vector register.
typedef double Doubles2 __attribute__((vector_size(16)));

// Below this a length or a projection counts as zero.
constexpr double kTiny = 1e-5;

double distance_between(double x0, double y0, double x1, double y1) {
  const double dx = x0 - x1;
  const double dy = y0 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

int farthest_from_segment(int n, const double x[], const double y[], int first, int last,
                          int* index, double* distance) {
  if (first < 0 || last < 0 || first > n || last > n || (n > 0 && (first == n || last == n)))
    return -1;
  if (n == 0 || x == nullptr || y == nullptr) return -2;

  const double sx = x[first], sy = y[first];
  const double ex = x[last], ey = y[last];
  const double dx = ex - sx, dy = ey - sy;
  const double len = std::sqrt(dx * dx + dy * dy);

  int best_index = 0;
  double best = 0.0;
  if (len > kTiny) {
    const double ux = dx / len, uy = dy / len;
    const double vx = -dy / len, vy = dx / len;
    // The distance of point i from its projection t and its distance to the line.
    auto take = [&](int i, double t, double to_line) {
      double d;
      if (std::fabs(t) < kTiny)
        d = distance_between(x[i], y[i], sx, sy);
      else if (t > len - kTiny)
        d = distance_between(x[i], y[i], ex, ey);
      else
        d = std::fabs(to_line);
      if (d > best) {  // a NaN distance is never taken
        best = d;
        best_index = i;
      }
    };
    int i = first + 1;
    // Two points at a time: each lane rounds every product and sum as the scalar form does.
    for (; i + 1 < last; i += 2) {
      Doubles2 px, py;
      std::memcpy(&px, x + i, sizeof px);
      std::memcpy(&py, y + i, sizeof py);
      const Doubles2 ax = px - sx, ay = py - sy;
      const Doubles2 t = ax * ux + ay * uy;
      const Doubles2 to_line = ax * vx + ay * vy;
      take(i, t[0], to_line[0]);
      take(i + 1, t[1], to_line[1]);
    }
    for (; i < last; i++) {
      const double ax = x[i] - sx, ay = y[i] - sy;
      take(i, ax * ux + ay * uy, ax * vx + ay * vy);
    }
  } else {
    // A closed contour: its first and last points coincide, so measure from the start.
    // The square root rounds monotonically, so a squared distance at or below the best
    // one's square cannot give a larger root: only the others need theirs.
    double best_squared = 0.0;
    for (int i = first + 1; i < last; i++) {
      const double dx = x[i] - sx, dy = y[i] - sy;
      const double squared = dx * dx + dy * dy;
      if (squared <= best_squared) continue;
      const double d = std::sqrt(squared);
      if (d > best) {
        best = d;
        best_index = i;
        best_squared = squared;
      }
    }
  }
  *index = best_index;
  *distance = best;
  return 0;
}

void douglas_peucker_split(int n, const double x[], const double y[], int first, int last,
                           double epsilon, int keep[]) {
  int f = 0;
  double d = 0.0;
  if (farthest_from_segment(n, x, y, first, last, &f, &d) != 0) return;
  if (!(d > epsilon)) return;
  keep[f] = 1;
  douglas_peucker_split(n, x, y, first, f, epsilon, keep);
  douglas_peucker_split(n, x, y, f, last, epsilon, keep);
}

int douglas_peucker(int n, const double x[], const double y[], double epsilon, int* n_out,
                    double** x_out, double** y_out) {
  *n_out = 0;
  *x_out = nullptr;
  *y_out = nullptr;
  if (n < 1) return 0;  // no first and last point to keep
  int* keep = static_cast<int*>(std::malloc(sizeof(int) * size_t(n)));
  if (keep == nullptr) return 0;
  for (int i = 0; i < n; i++) keep[i] = 0;
  keep[0] = 1;
  keep[n - 1] = 1;

  douglas_peucker_split(n, x, y, 0, n - 1, epsilon, keep);

  int m = 0;
  for (int i = 0; i < n; i++) m += keep[i] == 1;
  double* xs = static_cast<double*>(std::malloc(sizeof(double) * size_t(m)));
  if (xs == nullptr) {
    std::free(keep);
    return 0;
  }
  double* ys = static_cast<double*>(std::malloc(sizeof(double) * size_t(m)));
  if (ys == nullptr) {
    std::free(keep);
    std::free(xs);
    return 0;
  }
  int j = 0;
  for (int i = 0; i < n; i++) {
    if (keep[i] != 1) continue;
    xs[j] = x[i];
    ys[j] = y[i];
    j++;
  }
  *n_out = m;
  *x_out = xs;
  *y_out = ys;
  std::free(keep);
  return 1;
}

void simplify_contour(const MarkerCandidate& contour, MarkerCandidate& polygon, float epsilon) {
  // A longer list would overrun the two arrays: it gets the empty polygon of a failed
  // simplification, which the chain rejects. Traced contours never hold more.
  const int n = contour.count() <= DP_MAX_POINTS ? contour.count() : 0;
  for (int i = 0; i < n; i++) {
    g_dp_rows[i] = contour.vertex(i)->x;
    g_dp_cols[i] = contour.vertex(i)->y;
  }
  int n_out = 0;
  double* dp_output_x = nullptr;
  double* dp_output_y = nullptr;
  // A failure leaves n_out at 0: an empty polygon, which the perimeter test rejects.
  if (n > 0) douglas_peucker(n, g_dp_rows, g_dp_cols, double(epsilon), &n_out, &dp_output_x, &dp_output_y);

  if (polygon.capacity() < n_out) {
    polygon.clear();
    polygon.reserve(n_out);
  }
  polygon.reset();
  // The last kept point is the contour's closing copy of its start pixel.
  for (int i = 0; i < n_out - 1; i++)
    polygon.append(Vector2(float(dp_output_x[i]), float(dp_output_y[i])));
  std::free(dp_output_x);
  std::free(dp_output_y);
}
