// OpenGL matrices and the camera centre from a calibration (r row-major, T, f in pixels).
// OpenGL matrices are 16 doubles, column-major: row i, column j at index 4 * j + i.
#pragma once

// The camera centre in marker coordinates: (x, y, -z) solves R * c = -T. When R cannot be
// solved the outputs are whatever the partly reduced system leaves.
void camera_position(double* x, double* y, double* z, const double* T, const double* r);

// The modelview matrix S * [R T; 0 1] * S with S = diag(1, 1, -1, 1): OpenGL looks down -z,
// the calibration's camera down +z.
void modelview_from_pose(const double* T, const double* r, double* m);

// The symmetric perspective projection of a width x height image taken with focal length f.
void projection_from_focal(double f, double near_plane, double far_plane, int width, int height,
                           double* m);
