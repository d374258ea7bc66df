// Contours of the dark blobs of one binary frame.
#pragma once

#include "core/marker_candidate.h"
#include "platform/imaging/image.h"

// True when (row, col) lies g_border or more inside the frame on every side.
bool inside_frame(int row, int col);
// Writes label into g_visited_map at (row, col) and over the 8-connected object
// region reachable from it.
void mark_region(int row, int col, unsigned char label);
// Fills contours[0 .. *count - 1] with the closed traces of more than min_points points
// (at most max_contours, each list holding room for max_points); 1 when *count > 0.
int trace_contours(const Image* binary, MarkerCandidate** contours, int* count, int max_points,
                   int min_points, int max_contours);
