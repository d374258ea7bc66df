// The thirteen calibration point pairs of a marker (MarkerCandidate::build_calibration_points,
// declared with the record) and the two-point line fit of their construction, in which a
// line through two points of one column is that column.
#pragma once

#include "core/vector2.h"

// Image points are measured from the centre of a 320 x 240 frame, whatever the frame's size.
constexpr float CALIB_CENTER_COLUMN = 160.0f;
constexpr float CALIB_CENTER_ROW = 120.0f;
constexpr int CALIB_POINT_COUNT = 13;

// The least-squares line y = a0 + a1 * x through p and q, in the points' own coordinates.
// No guard: p.x == q.x gives values that are not finite.
void line_through_points_calib(const Vector2* p, const Vector2* q, double* intercept,
                               double* slope);
