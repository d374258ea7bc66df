// Synthetic marker frames: markers of a given code and pose drawn into 320 x 240 grey
// frames, anti-aliased, with optional blur and noise, and their true corners.
//
// A marker is a dark square whose concentric inner square (0.6 times the side) is cut
// into eight triangular cells by its diagonals and mid-lines; the cells of the code are
// light. Pixel (row, col) is byte row * 320 + col of the frame and has its centre at
// the continuous position (row, col); all positions here are (row, col) in that sense.
//
// Corners come in the order B, A, C, D: going round the marker in the tracker's trace
// direction (clockwise on screen with rows growing downwards) B, A, C, D follow one
// another, and the cells 0 and 1 of every code meet at corner B. In the marker's own
// plane B = (+h, +h), A = (-h, +h), C = (-h, -h), D = (+h, -h) for half side h, the
// model points of the calibration.
#pragma once

#include <cstdint>
#include <vector>

constexpr int MARKER_FRAME_WIDTH = 320;
constexpr int MARKER_FRAME_HEIGHT = 240;

struct MarkerPoint {
  double row;
  double col;
};

// The true corners of a drawn marker, in the order B, A, C, D.
struct MarkerCorners {
  MarkerPoint b, a, c, d;
};

// A pinhole camera looking at the marker: camera = R * world + T, with the marker in the
// world plane z = 0 centred at the origin; column = 160 + f * xc / zc, row = 120 + f * yc / zc.
struct MarkerPose {
  double f;          // focal length in pixels
  double r[9];       // rotation, row-major
  double t[3];       // translation
  double side;       // marker side in world units
};

struct MarkerFrame {
  std::vector<std::uint8_t> pixels;  // MARKER_FRAME_WIDTH * MARKER_FRAME_HEIGHT bytes
};

struct MarkerLook {
  std::uint8_t background = 210;  // the frame around the markers
  std::uint8_t dark = 40;         // the marker's square and its dark cells
  std::uint8_t light = 210;       // the light cells
  int supersample = 4;            // samples per pixel along each axis
};

// The light cells (0 .. 7) of a code 20, 30, 40, 50 or 60 into cells; false for any
// other code.
bool marker_code_cells(int code, bool cells[8]);

// A frame of the background value.
MarkerFrame marker_frame_new(const MarkerLook& look = MarkerLook());

// Draws a marker whose corners B, A, C, D land on the given image positions (a
// homography of the marker's square). False, drawing nothing, for an unknown code or
// corners that do not form a convex quadrilateral in the order B, A, C, D.
bool marker_draw_quad(MarkerFrame& frame, int code, const MarkerCorners& corners,
                      const MarkerLook& look = MarkerLook());

// Draws a marker seen by the camera of the pose; *corners (when not null) receives its
// true image corners. False, drawing nothing, for an unknown code, a marker not wholly
// in front of the camera or one seen from behind.
bool marker_draw_pose(MarkerFrame& frame, int code, const MarkerPose& pose,
                      MarkerCorners* corners, const MarkerLook& look = MarkerLook());

// Corners of a square of the given side centred at (row, col) and turned by angle
// degrees (clockwise on screen) from the upright square whose corner B is its
// bottom-right corner.
MarkerCorners marker_square(double center_row, double center_col, double side, double angle_deg);

// A pose from Euler angles in degrees (about x, then y, then z of the camera) and a
// translation; R = Rz * Ry * Rx.
MarkerPose marker_pose(double f, double side, double ax_deg, double ay_deg, double az_deg,
                       double tx, double ty, double tz);

// Gaussian blur of the given sigma (in pixels); sigma <= 0 does nothing.
void marker_frame_blur(MarkerFrame& frame, double sigma);
// Adds Gaussian noise of the given sigma (grey levels) from a seeded generator, clamped
// to 0 .. 255; sigma <= 0 does nothing.
void marker_frame_noise(MarkerFrame& frame, double sigma, std::uint32_t seed);
