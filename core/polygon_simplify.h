// Douglas-Peucker simplification of a closed contour into a polygon whose vertices
// are points of the contour itself.
#pragma once

#include "core/marker_candidate.h"

constexpr int DP_MAX_POINTS = 1800;

// Rows and columns of the contour being simplified (input of the last call).
extern double g_dp_rows[DP_MAX_POINTS];
extern double g_dp_cols[DP_MAX_POINTS];

// Replaces the polygon's points by the simplified contour, without its closing point.
// A contour of more than DP_MAX_POINTS points gives an empty polygon.
void simplify_contour(const MarkerCandidate& contour, MarkerCandidate& polygon, float epsilon);

// Keeps the first, the last and every point the recursive split chooses; hands out two
// new malloc'ed arrays of the kept points in input order. 1 done, 0 out of memory
// (outputs then 0 and null). n >= 1, epsilon >= 0.
int douglas_peucker(int n, const double x[], const double y[], double epsilon, int* n_out,
                    double** x_out, double** y_out);

// Marks in keep[] the points strictly between first and last that the split keeps.
void douglas_peucker_split(int n, const double x[], const double y[], int first, int last,
                           double epsilon, int keep[]);

// The inner point farthest from the segment first..last: 0 done, -1 bad range, -2 no data.
// Of equal distances the smallest index wins; no inner point above 0 gives index 0, 0.0.
int farthest_from_segment(int n, const double x[], const double y[], int first, int last,
                          int* index, double* distance);
