// The overlay's camera calibration of one marker. Near face-on the focal length and the
// distance trade against each other and a marker's own fit of both is noise, so a marker's
// own focal length is trusted only when the fit determines it; otherwise the focal length
// kept from the last marker that did (or a nominal one) is given to the calibration.
#pragma once

class MarkerCandidate;

// Focal length in pixels of the overlay's 320 x 240 image used until a marker has
// determined one: a diagonal field of view of 55 degrees, that of a common webcam
// (200 / tan 27.5 degrees, the image's half diagonal being 200 pixels).
constexpr double OVERLAY_NOMINAL_FOCAL = 384.0;

// A marker's own focal length is trusted when one pixel of image error moves it by less
// than this fraction of itself.
constexpr double OVERLAY_FOCAL_SPREAD_LIMIT = 0.3;

// The focal length of the last marker that determined its own; 0 while there is none.
extern double g_overlay_focal;

// Forgets the kept focal length: the next source may be another camera.
void app_overlay_forget_focal();

// How far one pixel of image error moves the focal length of a calibration from these
// pairs, relative to the focal length: the standard error of f in the least-squares f and
// Tz solve, for errors of one pixel times the distance Tz in its right side. Not a number
// (or infinite) when the pose or the solve is degenerate.
double app_focal_spread(int n, const double* xw, const double* yw, const double* xf,
                        const double* yf, double f, const double* T, const double* r);

// Calibrates the camera from the candidate's point pairs for the side the overlay draws
// with. Returns 1 with a finite f, T and r, else 0 (the marker is not drawn); keeps the
// marker's own focal length when it determined it.
int app_overlay_calibrate(MarkerCandidate* candidate, double* f, double* T, double* r);
