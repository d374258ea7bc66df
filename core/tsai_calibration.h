// Camera calibration from coplanar point pairs (Tsai's method, linear steps only):
// no lens distortion, square unit pixels, image points in pixels from the image centre.
// Camera coordinates are R * (xw, yw, zw) + T; the image point is f * (xc, yc) / zc.
// r is r1 .. r9 row-major, T is (Tx, Ty, Tz), f is in pixels.
//
// The steps share g_tsai_u, so calibrations must not interleave.
#pragma once

// U1 .. U5 = r1/Ty, r2/Ty, Tx/Ty, r4/Ty, r5/Ty as the last successful tsai_solve_u left them.
extern double g_tsai_u[5];

// Most pairs the work arrays hold: one row per pair for the U solve, two for the others.
constexpr int TSAI_MAX_ROWS = 128;
constexpr int TSAI_MAX_PAIRS_U = TSAI_MAX_ROWS;
constexpr int TSAI_MAX_PAIRS_TZ = TSAI_MAX_ROWS / 2;

// Calibrates from n pairs of model points (xw, yw, 0) and image points (xf, yf).
// Returns 1 when calibrated, 0 when a solve failed; on failure of the first solve nothing
// is written, on failure of the f/Tz solve Tx, Ty and r are written but f and Tz are not.
int tsai_calibrate_coplanar(int n, const double* xw, const double* yw, const double* xf,
                            const double* yf, double* f, double* T, double* r);

// The steps of tsai_calibrate_coplanar, in the order it runs them.
int tsai_solve_u(int n, const double* xw, const double* yw, const double* xf, const double* yf);
void tsai_solve_txty(int n, const double* xw, const double* yw, const double* xf,
                     const double* yf, double* T);
void tsai_rotation(const double* T, double* r);
int tsai_solve_f_tz(int n, const double* xw, const double* yw, const double* xf,
                    const double* yf, double* f, double* T, const double* r);

// Calibration with a known focal length f (not written anywhere): Tx, Ty, r as above,
// then Tz alone; a marker exactly facing the camera, whose f/Tz fit fails, is posed too.
// Returns 1 or 0.
int tsai_calibrate_known_f(int n, const double* xw, const double* yw, const double* xf,
                           const double* yf, double f, double* T, double* r);
int tsai_solve_tz(int n, const double* xw, const double* yw, const double* xf,
                  const double* yf, double f, double* T, const double* r);

// Projects a world point into the image (no test of zc).
void tsai_world_to_image(double xw, double yw, double zw, double* Xu, double* Yu, double f,
                         const double* T, const double* r);
// The point of the plane at height zw that projects to (Xd, Yd) (no test of the determinant).
void tsai_image_to_world(double Xd, double Yd, double* xw, double* yw, double zw, double f,
                         const double* T, const double* r);
