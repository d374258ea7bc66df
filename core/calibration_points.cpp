#include "core/calibration_points.h"

#include "core/line_fit.h"
#include "core/marker_candidate.h"

void line_through_points_calib(const Vector2* p, const Vector2* q, double* intercept,
                               double* slope) {
  const FittedLine line = line_through_two(*p, *q);
  *intercept = line.a0;
  *slope = line.a1;
}

namespace {

// Meeting point of the line through (p1, q1) with the line through (p2, q2); the row is
// taken on the first line.
Vector2 intersect(const Vector2& p1, const Vector2& q1, const Vector2& p2, const Vector2& q2) {
  return line_meeting(line_through_two(p1, q1), line_through_two(p2, q2));
}

// p + (q - p) * 0.5 in single precision, which is not always (p + q) / 2.
Vector2 half_way(const Vector2& p, const Vector2& q) { return p + (q - p) * 0.5f; }

// A point on the line through the centre along the direction from -> to; the length 3
// does not change the line but does enter the fit through the two points.
Vector2 along_centre_line(const Vector2& centre, const Vector2& from, const Vector2& to) {
  Vector2 v = to - from;
  v.normalize();
  return centre + v * 3.0f;
}

}  // namespace

void MarkerCandidate::build_calibration_points(float side) {
  Vector2* ip = image_points;
  Vector2* mp = model_points;
  calib_point_count = CALIB_POINT_COUNT;

  // Image points are (column, row); the corners are held as (row, column).
  ip[0].set(corner_c.y, corner_c.x);
  ip[1].set(corner_a.y, corner_a.x);
  ip[2].set(corner_b.y, corner_b.x);
  ip[3].set(corner_d.y, corner_d.x);

  ip[4] = half_way(ip[0], ip[3]);
  ip[5] = half_way(ip[0], ip[1]);
  ip[6] = half_way(ip[1], ip[2]);
  ip[7] = half_way(ip[2], ip[3]);

  // Under perspective the image of the marker's centre is where the diagonals cross,
  // not the mean of the corners.
  ip[12] = intersect(ip[3], ip[1], ip[2], ip[0]);

  // The image of an edge's mid-point is where that edge meets the line through the centre
  // along the join of the two opposite plain mid-points.
  const Vector2 towards_6 = along_centre_line(ip[12], ip[4], ip[6]);
  ip[6] = intersect(ip[12], towards_6, ip[2], ip[1]);
  ip[4] = intersect(ip[12], towards_6, ip[3], ip[0]);
  const Vector2 towards_7 = along_centre_line(ip[12], ip[5], ip[7]);
  ip[7] = intersect(ip[12], towards_7, ip[3], ip[2]);
  ip[5] = intersect(ip[12], towards_7, ip[0], ip[1]);

  ip[10] = half_way(ip[12], ip[3]);
  ip[11] = half_way(ip[12], ip[2]);
  ip[8] = half_way(ip[0], ip[12]);
  ip[9] = half_way(ip[1], ip[12]);

  const Vector2 centre(CALIB_CENTER_COLUMN, CALIB_CENTER_ROW);
  for (int i = 0; i < CALIB_POINT_COUNT; ++i) ip[i] = ip[i] - centre;

  const float h = side / 2.0f;
  mp[0].set(-h, -h);
  mp[1].set(-h, h);
  mp[2].set(h, h);
  mp[3].set(h, -h);
  mp[4] = half_way(mp[0], mp[3]);
  mp[5] = half_way(mp[0], mp[1]);
  mp[6] = half_way(mp[1], mp[2]);
  mp[7] = half_way(mp[2], mp[3]);
  mp[12] = half_way(mp[5], mp[7]);
  mp[10] = half_way(mp[12], mp[3]);
  mp[11] = half_way(mp[12], mp[2]);
  mp[8] = half_way(mp[0], mp[12]);
  mp[9] = half_way(mp[1], mp[12]);
}
