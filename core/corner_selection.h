// From a polygon to four marker corners, and from those corners to the meeting points
// of straight lines fitted to the raw contour between them.
#pragma once

#include "core/marker_candidate.h"

// Reduces a polygon of 5 or more vertices to 4 of them; 4 stay as they are.
// 1 with four corners, 0 (nothing changed) for fewer than 4 vertices.
int select_corners(MarkerCandidate& polygon);

// Least-squares line column = a0 + a1 * row through the contour points from corner a
// forward to corner b (across the contour's start when b comes first). Writes nothing
// when a or b is not one of the contour's points. Points all on one row give
// non-finite coefficients.
void fit_edge_line(const MarkerCandidate& contour, const Vector2& a, const Vector2& b, double* a0,
                   double* a1);

// Replaces the candidate's four corners (each a contour point) by the intersections of
// neighbouring edge lines: new corner k lies near old corner k + 1. An edge whose points
// all lie on one row is that row.
void refine_corners(const MarkerCandidate& contour, MarkerCandidate& candidate);

// Corner finder on the raw contour by k-cosine curvature; stores the corner indices in
// both records and the four contour points in the candidate. Always 1.
int find_corners_k_cosine(MarkerCandidate& contour, MarkerCandidate& candidate);

// fit_edge_line between the contour indices first and last; a and b are not used.
void fit_edge_line_indexed(const MarkerCandidate& contour, const Vector2& a, const Vector2& b,
                           int first, int last, double* a0, double* a1);

// refine_corners with the edges taken between the candidate's corner_indices; empties
// the contour list afterwards.
void refine_corners_indexed(MarkerCandidate& contour, MarkerCandidate& candidate);
