// Reads a marker's code and orientation from its four corners: the square is cut into
// eight triangular cells by lines drawn into g_mark_map, each cell is filled from a
// sample point, and its white and black pixels of the binary frame give one bit.
#pragma once

#include "core/marker_candidate.h"

// Sets cells[i].corner, and code (10 x the white cells, for 2 to 6) and the oriented
// corners when the cell pattern gives them. Always 1.
int identify_marker(MarkerCandidate* candidate);

// grid[0..3] = corners, grid[4..7] the refined points of the edges p3-p0, p0-p1, p1-p2,
// p2-p3, grid[8] the meeting point of the diagonals. A line through two points on one row
// is that row.
void build_marker_grid(const Vector2 corners[4], Vector2 grid[9]);

// Line column = intercept + slope * row through p and q as the two-point fit gives it: not
// finite when they share a row.
void line_through_points_grid(const Vector2* p, const Vector2* q, double* intercept, double* slope);

// Marks the pixels from a towards b (b's own pixel excluded) with 1 in g_mark_map; a thick
// line marks two more pixels a step. Nothing outside the frame; end points anywhere up to
// the largest float; nothing for an end point that is not finite. Always 1.
int draw_mark_line(const Vector2* a, const Vector2* b, int thick);

// Fills the 4-connected region of the seed that does not carry label, within inside_frame,
// adding its background pixels to *white and its object pixels to *black.
void fill_cell(int row, int col, int label, int* white, int* black);
// fill_cell, then *black / *white, or 0 when either is 0.
float count_cell(int row, int col, int label, int* white, int* black);

// The bit of a cell from its counts: white when white > black / 4 (integer division).
int cell_is_white(int white, int black);
// Code and rotation from the eight cell bits: *code = 10 x the white cells for 2 to 6
// (else 0); *rotation = the corner at which the code's pattern starts, or -1 for none.
void read_cell_pattern(const int spaces[8], int* code, int* rotation);

// Orientation from four quadrants instead of eight cells: 1 oriented, 0 rejected.
// Never sets code.
int identify_marker_quadrants(MarkerCandidate* candidate);
