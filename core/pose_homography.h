// Plane-to-plane homography from point pairs. H is h0 .. h8 row-major: (x, y) maps to
// ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w) with w = h6 x + h7 y + h8.
#pragma once

// Most pairs the estimate takes: its unknowns (h0 .. h8 and one scale per pair but the
// last) must fit the linear solver.
constexpr int HOMOGRAPHY_MAX_PAIRS = 129;

// Estimates H mapping (x[i], y[i]) to (u[i], v[i]), the last pair fixing the scale.
// Returns 1 and writes H, or 0 (too few, too many or degenerate pairs) and leaves H alone.
int homography_estimate(double* H, int n, const double* x, const double* y, const double* u,
                        const double* v);

// Estimates H from the pairs, then maps an nx x ny grid spanning the source points'
// bounding box: column by column, (gx, gy) the grid point and (gu, gv) its image.
// Returns 1, or 0 when the estimate fails.
int homography_map_grid(int n, const double* xs, const double* ys, const double* xd,
                        const double* yd, int nx, int ny, double* gx, double* gy, double* gu,
                        double* gv);
