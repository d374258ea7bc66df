// Known camera poses and the exact point pairs they give, for the calibration tests.
#pragma once

#include <cmath>

#include "core/tsai_calibration.h"

namespace calib_fixture {

constexpr double kPi = 3.14159265358979323846;

struct Pose {
  double f;
  double T[3];
  double r[9];
};

// R = Rz(c) * Ry(b) * Rx(a), angles in degrees.
inline void rotation_from_angles(double a_deg, double b_deg, double c_deg, double* r) {
  const double a = a_deg * kPi / 180.0, b = b_deg * kPi / 180.0, c = c_deg * kPi / 180.0;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  const double cc = std::cos(c), sc = std::sin(c);
  r[0] = cc * cb;
  r[1] = cc * sb * sa - sc * ca;
  r[2] = cc * sb * ca + sc * sa;
  r[3] = sc * cb;
  r[4] = sc * sb * sa + cc * ca;
  r[5] = sc * sb * ca - cc * sa;
  r[6] = -sb;
  r[7] = cb * sa;
  r[8] = cb * ca;
}

inline Pose make_pose(double f, double tx, double ty, double tz, double a, double b, double c) {
  Pose p{f, {tx, ty, tz}, {}};
  rotation_from_angles(a, b, c, p.r);
  return p;
}

// The thirteen model points of a marker of side 50, in the order the overlay uses.
inline void marker_model_points(double* xw, double* yw) {
  static const double h = 25.0;
  const double pts[13][2] = {{-h, -h}, {-h, h},   {h, h},       {h, -h},         {0, -h},
                             {-h, 0},  {0, h},    {h, 0},       {-h / 2, -h / 2}, {-h / 2, h / 2},
                             {h / 2, -h / 2}, {h / 2, h / 2}, {0, 0}};
  for (int i = 0; i < 13; ++i) {
    xw[i] = pts[i][0];
    yw[i] = pts[i][1];
  }
}

// The thirteen pairs of a marker of side 50 seen under pose p, projected exactly.
struct Pairs {
  double xw[13], yw[13], xf[13], yf[13];
};

inline Pairs project_marker(const Pose& p) {
  Pairs s{};
  marker_model_points(s.xw, s.yw);
  for (int i = 0; i < 13; ++i) tsai_world_to_image(s.xw[i], s.yw[i], 0.0, &s.xf[i], &s.yf[i], p.f, p.T, p.r);
  return s;
}

}  // namespace calib_fixture
