/*
 * Turns a pose (rotation r, translation T) and a focal length into a camera position and
 * column-major 4 x 4 matrices, with the z axis reversed.
 */
#include "core/pose_matrices.h"

#include "core/tsai_solve.h"

void camera_position(double* x, double* y, double* z, const double* T, const double* r) {
  double m[SOLVE_STRIDE * 3];
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) m[SOLVE_STRIDE * row + col] = r[3 * row + col];
  }
  // The camera centre is the point c with r c + T = 0.
  double c[3] = {-T[0], -T[1], -T[2]};
  solve_linear(3, m, c);
  *x = c[0];
  *y = c[1];
  *z = -c[2];
}

// Negating z on both sides flips r[2], r[5], r[6] and r[7], while r[8] is flipped twice and keeps
// its sign.
void modelview_from_pose(const double* T, const double* r, double* m) {
  m[0] = r[0];
  m[1] = r[3];
  m[2] = -r[6];
  m[3] = 0.0;
  m[4] = r[1];
  m[5] = r[4];
  m[6] = -r[7];
  m[7] = 0.0;
  m[8] = -r[2];
  m[9] = -r[5];
  m[10] = r[8];
  m[11] = 0.0;
  m[12] = T[0];
  m[13] = T[1];
  m[14] = -T[2];
  m[15] = 1.0;
}

void projection_from_focal(double f, double near_plane, double far_plane, int width, int height,
                           double* m) {
  // f shares the unit of width and height: height 480 and f 240 give m[5] = 2 * 240 / 480 = 1.
  const double top = ((height * near_plane) / 2.0) / f;
  const double bottom = -top;
  const double right = ((width * near_plane) / 2.0) / f;
  const double left = -right;
  for (int i = 0; i < 16; ++i) m[i] = 0.0;
  m[0] = (2.0 * near_plane) / (right - left);
  m[5] = (2.0 * near_plane) / (top - bottom);
  m[8] = (right + left) / (right - left);
  m[9] = (top + bottom) / (top - bottom);
  m[10] = -(far_plane + near_plane) / (far_plane - near_plane);
  m[11] = -1.0;
  m[14] = ((-2.0 * far_plane) * near_plane) / (far_plane - near_plane);
}
