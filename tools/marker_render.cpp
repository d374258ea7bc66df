#include "tools/marker_render.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Half the side of the light inner square, in units of the marker side.
constexpr double kInnerHalf = 0.3;

struct Homography {
  double h[9];  // plane (x, y, 1) in units of the side -> image (col, row, 1), row-major
};

MarkerPoint apply(const Homography& m, double x, double y) {
  const double* h = m.h;
  const double w = h[6] * x + h[7] * y + h[8];
  return {(h[3] * x + h[4] * y + h[5]) / w, (h[0] * x + h[1] * y + h[2]) / w};
}

bool invert3(const double m[9], double inv[9]) {
  const double c0 = m[4] * m[8] - m[5] * m[7];
  const double c1 = m[5] * m[6] - m[3] * m[8];
  const double c2 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  if (det == 0.0 || !std::isfinite(det)) return false;
  inv[0] = c0 / det;
  inv[1] = (m[2] * m[7] - m[1] * m[8]) / det;
  inv[2] = (m[1] * m[5] - m[2] * m[4]) / det;
  inv[3] = c1 / det;
  inv[4] = (m[0] * m[8] - m[2] * m[6]) / det;
  inv[5] = (m[2] * m[3] - m[0] * m[5]) / det;
  inv[6] = c2 / det;
  inv[7] = (m[1] * m[6] - m[0] * m[7]) / det;
  inv[8] = (m[0] * m[4] - m[1] * m[3]) / det;
  return true;
}

// out = a b for row-major 3 x 3 matrices.
void multiply3(const double a[9], const double b[9], double out[9]) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double v = 0.0;
      for (int k = 0; k < 3; k++) v += a[i * 3 + k] * b[k * 3 + j];
      out[i * 3 + j] = v;
    }
}

// Solves the n x n system a x = b (row-major a) by elimination with partial pivoting.
bool solve(int n, double* a, double* b) {
  for (int i = 0; i < n; i++) {
    int p = i;
    for (int j = i + 1; j < n; j++)
      if (std::fabs(a[j * n + i]) > std::fabs(a[p * n + i])) p = j;
    if (std::fabs(a[p * n + i]) < 1e-12) return false;
    if (p != i) {
      for (int k = 0; k < n; k++) std::swap(a[i * n + k], a[p * n + k]);
      std::swap(b[i], b[p]);
    }
    for (int j = i + 1; j < n; j++) {
      const double f = a[j * n + i] / a[i * n + i];
      for (int k = i; k < n; k++) a[j * n + k] -= f * a[i * n + k];
      b[j] -= f * b[i];
    }
  }
  for (int i = n - 1; i >= 0; i--) {
    double s = b[i];
    for (int k = i + 1; k < n; k++) s -= a[i * n + k] * b[k];
    b[i] = s / a[i * n + i];
  }
  return true;
}

// The plane positions of the corners B, A, C, D for a unit side.
const double kPlaneCorners[4][2] = {{0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}, {0.5, -0.5}};

const MarkerPoint& corner(const MarkerCorners& c, int i) {
  const MarkerPoint* order[4] = {&c.b, &c.a, &c.c, &c.d};
  return *order[i];
}

// Convex, and B, A, C, D clockwise on screen (positive turns in (col, row)).
bool convex_in_order(const MarkerCorners& c) {
  for (int i = 0; i < 4; i++) {
    const MarkerPoint& p = corner(c, i);
    const MarkerPoint& q = corner(c, (i + 1) % 4);
    const MarkerPoint& r = corner(c, (i + 2) % 4);
    const double turn = (q.col - p.col) * (r.row - q.row) - (q.row - p.row) * (r.col - q.col);
    if (!(turn > 0.0)) return false;
  }
  return true;
}

// Grey value of the marker at a plane position (units of the side), or -1 outside it.
int marker_value(double x, double y, const bool cells[8], const MarkerLook& look) {
  if (std::fabs(x) > 0.5 || std::fabs(y) > 0.5) return -1;
  if (std::fabs(x) >= kInnerHalf || std::fabs(y) >= kInnerHalf) return look.dark;
  // Cell k spans the directions k * 45 .. (k + 1) * 45 degrees from corner B's side.
  double angle = std::atan2(y, x);
  if (angle < 0.0) angle += 2.0 * kPi;
  const int k = std::min(7, int(angle / (kPi / 4.0)));
  return cells[k] ? look.light : look.dark;
}

void render(MarkerFrame& frame, const bool cells[8], const Homography& m,
            const MarkerCorners& corners, const MarkerLook& look) {
  double inv[9];
  if (!invert3(m.h, inv)) return;
  // Points of the marker's plane in view all map with the sign its centre has.
  const double centre_sign = m.h[8] > 0.0 ? 1.0 : -1.0;
  double min_r = 1e300, max_r = -1e300, min_c = 1e300, max_c = -1e300;
  for (int i = 0; i < 4; i++) {
    const MarkerPoint& p = corner(corners, i);
    min_r = std::min(min_r, p.row), max_r = std::max(max_r, p.row);
    min_c = std::min(min_c, p.col), max_c = std::max(max_c, p.col);
  }
  // Clamped as doubles first: a corner far outside the frame does not fit an int.
  auto clamp_to = [](double v, int hi) { return int(std::clamp(v, 0.0, double(hi))); };
  const int r0 = clamp_to(std::floor(min_r) - 1, MARKER_FRAME_HEIGHT - 1);
  const int r1 = clamp_to(std::ceil(max_r) + 1, MARKER_FRAME_HEIGHT - 1);
  const int c0 = clamp_to(std::floor(min_c) - 1, MARKER_FRAME_WIDTH - 1);
  const int c1 = clamp_to(std::ceil(max_c) + 1, MARKER_FRAME_WIDTH - 1);
  const int s = std::max(1, look.supersample);
  for (int r = r0; r <= r1; r++) {
    for (int c = c0; c <= c1; c++) {
      std::uint8_t& pixel = frame.pixels[size_t(r) * MARKER_FRAME_WIDTH + c];
      double sum = 0.0;
      for (int i = 0; i < s; i++) {
        const double row = r + (i + 0.5) / s - 0.5;
        for (int j = 0; j < s; j++) {
          const double col = c + (j + 0.5) / s - 0.5;
          const double w = inv[6] * col + inv[7] * row + inv[8];
          int v = -1;
          // A pixel whose ray meets the plane on the far side of the horizon (w of the
          // other sign than the centre's) is not on the marker.
          if (w * centre_sign > 0.0) {
            const double x = (inv[0] * col + inv[1] * row + inv[2]) / w;
            const double y = (inv[3] * col + inv[4] * row + inv[5]) / w;
            v = marker_value(x, y, cells, look);
          }
          sum += v < 0 ? pixel : v;
        }
      }
      pixel = std::uint8_t(std::lround(sum / (s * s)));
    }
  }
}

}  // namespace

bool marker_code_cells(int code, bool cells[8]) {
  // Each pattern reads back with its own code and with the orientation it is drawn in,
  // whichever of the four ways round the marker is seen.
  static const struct {
    int code;
    unsigned char light;  // bit k: cell k is light
  } kCodes[] = {
      {20, 0x03},  // cells 0, 1
      {30, 0x07},  // cells 0, 1, 2
      {40, 0x0F},  // cells 0 .. 3
      {50, 0xCE},  // cells 1, 2, 3, 6, 7
      {60, 0xFA},  // all but 0 and 2
  };
  for (const auto& entry : kCodes) {
    if (entry.code != code) continue;
    for (int k = 0; k < 8; k++) cells[k] = (entry.light >> k) & 1;
    return true;
  }
  return false;
}

MarkerFrame marker_frame_new(const MarkerLook& look) {
  MarkerFrame frame;
  frame.pixels.assign(size_t(MARKER_FRAME_WIDTH) * MARKER_FRAME_HEIGHT, look.background);
  return frame;
}

bool marker_draw_quad(MarkerFrame& frame, int code, const MarkerCorners& corners,
                      const MarkerLook& look) {
  bool cells[8];
  if (!marker_code_cells(code, cells) || !convex_in_order(corners)) return false;
  // Eight equations of the homography with h[8] = 1.
  double a[64] = {};
  double b[8];
  for (int i = 0; i < 4; i++) {
    const double x = kPlaneCorners[i][0], y = kPlaneCorners[i][1];
    const MarkerPoint& p = corner(corners, i);
    double* ec = &a[(2 * i) * 8];
    double* er = &a[(2 * i + 1) * 8];
    ec[0] = x, ec[1] = y, ec[2] = 1, ec[6] = -x * p.col, ec[7] = -y * p.col;
    er[3] = x, er[4] = y, er[5] = 1, er[6] = -x * p.row, er[7] = -y * p.row;
    b[2 * i] = p.col;
    b[2 * i + 1] = p.row;
  }
  if (!solve(8, a, b)) return false;
  Homography m;
  for (int i = 0; i < 8; i++) m.h[i] = b[i];
  m.h[8] = 1.0;
  render(frame, cells, m, corners, look);
  return true;
}

bool marker_draw_pose(MarkerFrame& frame, int code, const MarkerPose& pose,
                      MarkerCorners* corners, const MarkerLook& look) {
  bool cells[8];
  if (!marker_code_cells(code, cells)) return false;
  const double* r = pose.r;
  const double f = pose.f, s = pose.side;
  constexpr double kCentreCol = 160.0, kCentreRow = 120.0;
  Homography m = {{f * r[0] * s + kCentreCol * r[6] * s, f * r[1] * s + kCentreCol * r[7] * s,
                   f * pose.t[0] + kCentreCol * pose.t[2],
                   f * r[3] * s + kCentreRow * r[6] * s, f * r[4] * s + kCentreRow * r[7] * s,
                   f * pose.t[1] + kCentreRow * pose.t[2],
                   r[6] * s, r[7] * s, pose.t[2]}};
  MarkerCorners found;
  MarkerPoint* order[4] = {&found.b, &found.a, &found.c, &found.d};
  for (int i = 0; i < 4; i++) {
    const double x = kPlaneCorners[i][0], y = kPlaneCorners[i][1];
    const double depth = m.h[6] * x + m.h[7] * y + m.h[8];
    if (!(depth > 0.0)) return false;
    *order[i] = apply(m, x, y);
  }
  if (!convex_in_order(found)) return false;  // seen from behind
  render(frame, cells, m, found, look);
  if (corners) *corners = found;
  return true;
}

MarkerCorners marker_square(double center_row, double center_col, double side, double angle_deg) {
  const double a = angle_deg * kPi / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  MarkerCorners c;
  MarkerPoint* order[4] = {&c.b, &c.a, &c.c, &c.d};
  for (int i = 0; i < 4; i++) {
    // Plane x runs along the columns and y along the rows of the upright square.
    const double x = kPlaneCorners[i][0] * side, y = kPlaneCorners[i][1] * side;
    order[i]->col = center_col + x * ca - y * sa;
    order[i]->row = center_row + x * sa + y * ca;
  }
  return c;
}

MarkerPose marker_pose(double f, double side, double ax_deg, double ay_deg, double az_deg,
                       double tx, double ty, double tz) {
  const double ax = ax_deg * kPi / 180.0, ay = ay_deg * kPi / 180.0, az = az_deg * kPi / 180.0;
  const double rx[9] = {1, 0, 0, 0, std::cos(ax), -std::sin(ax), 0, std::sin(ax), std::cos(ax)};
  const double ry[9] = {std::cos(ay), 0, std::sin(ay), 0, 1, 0, -std::sin(ay), 0, std::cos(ay)};
  const double rz[9] = {std::cos(az), -std::sin(az), 0, std::sin(az), std::cos(az), 0, 0, 0, 1};
  double ryx[9];
  MarkerPose pose{};
  multiply3(ry, rx, ryx);
  multiply3(rz, ryx, pose.r);
  pose.f = f;
  pose.side = side;
  pose.t[0] = tx;
  pose.t[1] = ty;
  pose.t[2] = tz;
  return pose;
}

void marker_frame_blur(MarkerFrame& frame, double sigma) {
  if (!(sigma > 0.0)) return;
  const int radius = int(std::ceil(3.0 * sigma));
  std::vector<double> kernel(size_t(2 * radius + 1));
  double total = 0.0;
  for (int i = -radius; i <= radius; i++)
    total += kernel[size_t(i + radius)] = std::exp(-(i * i) / (2.0 * sigma * sigma));
  for (double& k : kernel) k /= total;

  const int w = MARKER_FRAME_WIDTH, h = MARKER_FRAME_HEIGHT;
  std::vector<double> across(size_t(w) * h), out(size_t(w) * h);
  auto clampi = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      double s = 0.0;
      for (int i = -radius; i <= radius; i++)
        s += kernel[size_t(i + radius)] * frame.pixels[size_t(r) * w + clampi(c + i, w - 1)];
      across[size_t(r) * w + c] = s;
    }
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      double s = 0.0;
      for (int i = -radius; i <= radius; i++)
        s += kernel[size_t(i + radius)] * across[size_t(clampi(r + i, h - 1)) * w + c];
      out[size_t(r) * w + c] = s;
    }
  for (size_t i = 0; i < out.size(); i++)
    frame.pixels[i] = std::uint8_t(std::clamp(std::lround(out[i]), 0L, 255L));
}

void marker_frame_noise(MarkerFrame& frame, double sigma, std::uint32_t seed) {
  if (!(sigma > 0.0)) return;
  std::mt19937 generator(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  for (std::uint8_t& p : frame.pixels)
    p = std::uint8_t(std::clamp(std::lround(p + noise(generator)), 0L, 255L));
}
