// Rendered markers go through the frame loop on the real display; the left view is read
// back and the objects are looked for where the marker's true pose puts them.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glut.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/app/display_app.h"
#include "app/app_data.h"
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "app/overlay.h"
#include "app/sources.h"
#include "app/views.h"
#include "core/frame.h"
#include "core/marker_candidate.h"
#include "core/tsai_calibration.h"
#include "platform/capture/capture_testing.h"
#include "platform/gui/gui.h"
#include "tests/platform/capture/synthetic_provider.h"
#include "tools/marker_render.h"

namespace {

constexpr int W = MARKER_FRAME_WIDTH;
constexpr int H = MARKER_FRAME_HEIGHT;
constexpr double kFocal = 500.0;
constexpr double kSide = 50.0;


struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

const Rgb kMagenta{255, 0, 255};
const Rgb kYellow{255, 255, 0};
const Rgb kCyan{0, 255, 255};

bool dark_blue(Rgb p) { return p.r == 0 && p.g == 0 && p.b >= 176 && p.b <= 181; }  // 0.7
bool magenta_hue(Rgb p) { return p.r > p.g + 60 && p.b > p.g + 60 && std::abs(p.r - p.b) <= 3; }
// The outline's blue, lit or not.
bool blue_hue(Rgb p) { return p.b > 60 && p.r < 30 && p.g < 30; }
bool red(Rgb p) { return p.r > 120 && p.g < 40 && p.b < 40; }

// A rectangle of pixels, (column, row) from the view's lower left corner.
struct Area {
  double col0, row0, col1, row1;
  bool holds(int col, int row) const { return col >= col0 && col <= col1 && row >= row0 && row <= row1; }
};

struct Marker {
  int code;
  MarkerPose pose;
};

// Where the overlay draws the point (x, y, z) of a marker's own coordinates: z points out
// of the marker towards the camera, which is -z of the pose's world.
void project(const MarkerPose& p, double x, double y, double z, double* col, double* row) {
  const double w[3] = {x, y, -z};
  double c[3];
  for (int i = 0; i < 3; ++i) c[i] = p.r[3 * i] * w[0] + p.r[3 * i + 1] * w[1] + p.r[3 * i + 2] * w[2] + p.t[i];
  *col = 160.0 + p.f * c[0] / c[2];
  *row = 120.0 + p.f * c[1] / c[2];
}

// The screen area of a box given by its centre and size, widened by margin pixels.
Area box_area(const MarkerPose& p, const double centre[3], const double size[3], double margin) {
  Area a{1e9, 1e9, -1e9, -1e9};
  for (int k = 0; k < 8; ++k) {
    double col, row;
    project(p, centre[0] + ((k & 1) ? 0.5 : -0.5) * size[0], centre[1] + ((k & 2) ? 0.5 : -0.5) * size[1],
            centre[2] + ((k & 4) ? 0.5 : -0.5) * size[2], &col, &row);
    a = {std::fmin(a.col0, col), std::fmin(a.row0, row), std::fmax(a.col1, col), std::fmax(a.row1, row)};
  }
  return {a.col0 - margin, a.row0 - margin, a.col1 + margin, a.row1 + margin};
}

const double kCubeCentre[3] = {0, 0, 10};
const double kCubeSize[3] = {20, 20, 20};
const double kCubeBoxCentre[3] = {61.3, 0, 7.5};
const double kCubeBoxSize[3] = {20, 19, 15};
const double kMarkerCentre[3] = {0, 0, 0};
const double kMarkerSize[3] = {kSide, kSide, 0};

MarkerPose pose(double ax, double ay, double az, double tx, double ty, double tz) {
  return marker_pose(kFocal, kSide, ax, ay, az, tx, ty, tz);
}

const Marker kCube{40, pose(25, -15, 10, -20, 0, 320)};
const Marker kLight{20, pose(-20, 25, 30, -60, 40, 320)};
const Marker kTorus{30, pose(20, 20, -15, 0, 40, 380)};
// Two markers side by side: the cube is traced first, the light at the lower left after it.
const Marker kPairLight{20, pose(-20, 25, 30, -80, 50, 400)};
const Marker kPairCube{40, pose(25, -15, 10, -10, -40, 400)};

class Overlay : public DisplayApp {
 protected:
  void SetUp() override {
    start(W, H);
    choose("Connect Input Device...");
    choose("user1");
    choose("user2");
    ASSERT_EQ(app_->flags.process, 1);
    ASSERT_EQ(app_->flags.track, 1);
  }

  // Draws the markers and runs the frame loop once on the frame. The renderer's row 0 is
  // the tracker's row 0, the bottom row of the view; the camera delivers the top row first.
  void show(const std::vector<Marker>& markers) {
    MarkerFrame frame = marker_frame_new();
    for (const Marker& m : markers) ASSERT_TRUE(marker_draw_pose(frame, m.code, m.pose, nullptr));
    std::vector<unsigned char> camera(size_t(W) * H * 3);
    for (int row = 0; row < H; ++row)
      for (int col = 0; col < W; ++col)
        for (int k = 0; k < 3; ++k)
          camera[(size_t(H - 1 - row) * W + col) * 3 + k] = frame.pixels[size_t(row) * W + col];
    feed_->push(camera);
    ASSERT_EQ(app_idle_cb(), GUI_CONTINUE);
  }

  // What a view shows: W x H pixels from its lower left corner. Read from the back buffer,
  // which Mesa's software swap copies to the window and keeps: unlike the window itself it
  // cannot be covered by another test's window on the shared display.
  void read_view(GuiElement* canvas) {
    gl_canvas_make_current(canvas);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    rows_ = viewport[3] < H ? viewport[3] : H;  // the canvas may cut the frame's top rows
    shown_.assign(size_t(W) * H * 3, 0);
    glReadPixels(0, 0, W, rows_, GL_RGB, GL_UNSIGNED_BYTE, shown_.data());
  }
  void read_left() { read_view(app_->left_canvas); }
  Rgb at(int col, int row) const {
    const unsigned char* p = &shown_[(size_t(row) * W + col) * 3];
    return {p[0], p[1], p[2]};
  }
  Rgb at_point(const MarkerPose& p, const double point[3]) const {
    double col, row;
    project(p, point[0], point[1], point[2], &col, &row);
    return at(int(std::lround(col)), int(std::lround(row)));
  }
  template <typename Test>
  int count(const Area& area, Test test) const {
    int n = 0;
    for (int row = 0; row < rows_; ++row)
      for (int col = 0; col < W; ++col)
        if (area.holds(col, row) && test(at(col, row))) n++;
    return n;
  }
  template <typename Test>
  int count_outside(const Area& area, Test test) const {
    return count(Area{0, 0, W, H}, test) - count(area, test);
  }

  // The tracked candidate of that code whose corners lie on the marker, or null.
  MarkerCandidate* candidate_of(const Marker& m) {
    MarkerCorners drawn;
    MarkerFrame scratch = marker_frame_new();
    marker_draw_pose(scratch, m.code, m.pose, &drawn);
    for (int i = 0; i < g_candidate_count; ++i) {
      MarkerCandidate* c = g_candidates[i];
      if (c->code == m.code && std::hypot(c->corner_b.x - drawn.b.row, c->corner_b.y - drawn.b.col) < 3.0)
        return c;
    }
    return nullptr;
  }

  static int index_of(const MarkerCandidate* c) {
    for (int i = 0; i < g_candidate_count; ++i)
      if (g_candidates[i] == c) return i;
    return -1;
  }

  std::vector<unsigned char> shown_;
  int rows_ = 0;
};

TEST_F(Overlay, CubeAloneIsFlatMagentaWithItsDarkBlueOutlineAndRedOrbit) {
  show({kCube});
  ASSERT_NE(candidate_of(kCube), nullptr);
  read_left();
  const Area cube = box_area(kCube.pose, kCubeCentre, kCubeSize, 1);
  EXPECT_EQ(at_point(kCube.pose, kCubeCentre), kMagenta);
  // Unlit: every magenta pixel is the flat colour.
  EXPECT_GT(count(cube, magenta_hue), 200);
  EXPECT_EQ(count(cube, magenta_hue), count(cube, [](Rgb p) { return p == kMagenta; }));
  EXPECT_EQ(count_outside(cube, magenta_hue), 0);

  const Area box = box_area(kCube.pose, kCubeBoxCentre, kCubeBoxSize, 4);
  EXPECT_GT(count(box, dark_blue), 40);
  EXPECT_EQ(count_outside(box, dark_blue), 0);
  // The sphere circles the box at radius 22 in the marker plane.
  const double orbit_size[3] = {2 * 23.5, 2 * 23.5, 3};
  const double orbit_centre[3] = {61.3, 1, 0};
  const Area orbit = box_area(kCube.pose, orbit_centre, orbit_size, 1);
  EXPECT_GT(count(orbit, red), 0);
  EXPECT_EQ(count_outside(orbit, red), 0);
}

TEST_F(Overlay, LightMarkerAloneShowsAYellowSphereAtItsCentre) {
  show({kLight});
  MarkerCandidate* light = candidate_of(kLight);
  ASSERT_NE(light, nullptr);
  read_left();
  const double sphere_centre[3] = {0, 0, 14};
  EXPECT_EQ(at_point(kLight.pose, sphere_centre), kYellow);
  const double sphere_size[3] = {10, 10, 10};
  const Area sphere = box_area(kLight.pose, sphere_centre, sphere_size, 1);
  EXPECT_GT(count(sphere, [](Rgb p) { return p == kYellow; }), 30);
  EXPECT_EQ(count_outside(sphere, [](Rgb p) { return p == kYellow; }), 0);
  // Its translation is kept for the markers it lights.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(g_light_position[i], kLight.pose.t[i], 0.05 * kLight.pose.t[2]) << i;
  // The pass drew it first and so took it out of the valid ones.
  EXPECT_EQ(light->is_valid(), 0);
}

TEST_F(Overlay, LightMarkerLightsTheCubeWhichLosesItsOutline) {
  show({kPairLight, kPairCube});
  MarkerCandidate* light = candidate_of(kPairLight);
  MarkerCandidate* cube = candidate_of(kPairCube);
  ASSERT_NE(light, nullptr);
  ASSERT_NE(cube, nullptr);
  // The light is drawn first whatever its place among the candidates.
  ASSERT_GT(index_of(light), index_of(cube));
  read_left();
  const double sphere_centre[3] = {0, 0, 14};
  EXPECT_EQ(at_point(kPairLight.pose, sphere_centre), kYellow);
  const Area cube_area = box_area(kPairCube.pose, kCubeCentre, kCubeSize, 1);
  // Lit: the faces take different shades of magenta instead of one flat colour.
  EXPECT_GT(count(cube_area, magenta_hue), 200);
  EXPECT_GT(count(cube_area, [](Rgb p) { return magenta_hue(p) && !(p == kMagenta); }), 50);
  EXPECT_EQ(count(Area{0, 0, W, H}, blue_hue), 0);
}

TEST_F(Overlay, TheLightStaysInForceInLaterRepaintsThoughNoLongerValid) {
  show({kPairLight, kPairCube});
  MarkerCandidate* light = candidate_of(kPairLight);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->is_valid(), 0);
  app_left_repaint_cb(app_->left_canvas);  // as the system asks for it
  read_left();
  const double sphere_centre[3] = {0, 0, 14};
  EXPECT_EQ(at_point(kPairLight.pose, sphere_centre), kYellow);
  const Area cube = box_area(kPairCube.pose, kCubeCentre, kCubeSize, 1);
  EXPECT_GT(count(cube, [](Rgb p) { return magenta_hue(p) && !(p == kMagenta); }), 50);
  EXPECT_EQ(count(Area{0, 0, W, H}, blue_hue), 0);
}

// The first light of the candidates is the yellow sphere; a second one only moves the light.
TEST_F(Overlay, OfTwoLightMarkersTheLaterOneMovesTheLight) {
  const Marker other_light{20, pose(20, -25, -30, 60, 50, 400)};
  show({kPairLight, other_light, kPairCube});
  MarkerCandidate* lights[2] = {candidate_of(kPairLight), candidate_of(other_light)};
  ASSERT_NE(lights[0], nullptr);
  ASSERT_NE(lights[1], nullptr);
  ASSERT_NE(candidate_of(kPairCube), nullptr);
  const Marker* first = index_of(lights[0]) < index_of(lights[1]) ? &kPairLight : &other_light;
  const Marker* second = first == &kPairLight ? &other_light : &kPairLight;
  read_left();
  const double sphere_centre[3] = {0, 0, 14};
  const double sphere_size[3] = {10, 10, 10};
  const Area sphere = box_area(first->pose, sphere_centre, sphere_size, 1);
  auto yellow = [](Rgb p) { return p == kYellow; };
  EXPECT_GT(count(sphere, yellow), 30);
  EXPECT_EQ(count_outside(sphere, yellow), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(g_light_position[i], second->pose.t[i], 0.05 * second->pose.t[2]) << i;
  const Area cube_area = box_area(kPairCube.pose, kCubeCentre, kCubeSize, 1);
  EXPECT_GT(count(cube_area, [](Rgb p) { return magenta_hue(p) && !(p == kMagenta); }), 50);
}

TEST_F(Overlay, TorusMarkerShowsCyan) {
  show({kTorus});
  ASSERT_NE(candidate_of(kTorus), nullptr);
  read_left();
  // The ring of radius 20 and thickness 10 around the marker's centre, 10 above it.
  const double ring_centre[3] = {0, 0, 10};
  const double ring_size[3] = {60, 60, 20};
  const Area ring = box_area(kTorus.pose, ring_centre, ring_size, 1);
  EXPECT_GT(count(ring, [](Rgb p) { return p == kCyan; }), 300);
  EXPECT_EQ(count_outside(ring, [](Rgb p) { return p == kCyan; }), 0);
}

TEST_F(Overlay, RightViewShowsOnlyTheProcessedFrame) {
  show({kPairLight, kPairCube});
  read_left();
  ASSERT_GT(count(Area{0, 0, W, H}, magenta_hue), 200) << "no object in the left view";
  read_view(app_->right_canvas);
  const unsigned char* gray = app_->gray_image->planes[0];
  int mismatches = 0;
  for (int i = 0; i < W * rows_; i++)
    for (int c = 0; c < 3; c++) mismatches += shown_[size_t(i) * 3 + c] != gray[i];
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Overlay, NoCandidatesLeaveTheFrameAsItIs) {
  show({});
  ASSERT_EQ(g_candidate_count, 0);
  read_left();
  int mismatches = 0;
  for (size_t i = 0; i < size_t(W) * rows_ * 3; i++) mismatches += shown_[i] != app_->rgb_buffer[i];
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(g_light_on, 0);
}

// Switched off, the tracker keeps the last results and the overlay keeps drawing them.
TEST_F(Overlay, LastCandidatesAreDrawnOverLaterFramesWithASwitchOff) {
  for (const char* item : {"user1", "user2"}) {
    SCOPED_TRACE(item);
    show({kCube});
    ASSERT_NE(candidate_of(kCube), nullptr);
    choose(item);
    show({});
    read_left();
    EXPECT_EQ(at_point(kCube.pose, kCubeCentre), kMagenta);
    EXPECT_GT(count(box_area(kCube.pose, kCubeBoxCentre, kCubeBoxSize, 4), dark_blue), 40);
    choose(item);
  }
  // Back on, the empty frame leaves nothing to draw.
  show({});
  read_left();
  EXPECT_EQ(count(Area{0, 0, W, H}, magenta_hue), 0);
}

// A marker held upright, face-on or tipped back about the view's horizontal axis: its top
// and bottom edges lie along pixel rows, and it gets its cube all the same.
TEST_F(Overlay, UprightMarkerGetsItsCube) {
  for (const Marker& upright : {Marker{40, pose(0, 0, 0, -15, 10, 320)}, Marker{40, pose(0, 0, 90, 12, 8, 300)},
                                Marker{40, pose(25, 0, 0, 0, 0, 320)}, Marker{40, pose(-30, 0, 0, 10, -5, 340)}}) {
    show({upright});
    ASSERT_NE(candidate_of(upright), nullptr);
    read_left();
    EXPECT_EQ(at_point(upright.pose, kCubeCentre), kMagenta);
    const Area cube = box_area(upright.pose, kCubeCentre, kCubeSize, 1);
    EXPECT_GT(count(cube, magenta_hue), 200);
    EXPECT_EQ(count_outside(cube, magenta_hue), 0);
  }
}

// The failed calibration of a marker whose four corners coincide.
TEST_F(Overlay, MarkerWhoseCalibrationFailsIsNotDrawnAndMovesNoLight) {
  show({kPairLight, kPairCube});
  MarkerCandidate* light = candidate_of(kPairLight);
  ASSERT_NE(light, nullptr);
  light->corner_a = light->corner_b = light->corner_c = light->corner_d = Vector2(100.0f, 60.0f);
  light->build_calibration_points(50.0f);
  double xw[13], yw[13], xf[13], yf[13], f = 0, T[3] = {}, r[9] = {};
  for (int i = 0; i < 13; i++) {
    xw[i] = light->model_points[i].x;
    yw[i] = light->model_points[i].y;
    xf[i] = light->image_points[i].x;
    yf[i] = light->image_points[i].y;
  }
  ASSERT_EQ(tsai_calibrate_coplanar(13, xw, yw, xf, yf, &f, T, r), 0);

  g_light_position[0] = 1.0f;
  g_light_position[1] = 2.0f;
  g_light_position[2] = 3.0f;
  app_left_repaint_cb(app_->left_canvas);
  read_left();
  EXPECT_EQ(g_light_position[0], 1.0f);
  EXPECT_EQ(g_light_position[1], 2.0f);
  EXPECT_EQ(g_light_position[2], 3.0f);
  EXPECT_EQ(count(Area{0, 0, W, H}, [](Rgb p) { return p == kYellow; }), 0);
  // Without a light drawn the cube is flat, with its outline.
  EXPECT_EQ(at_point(kPairCube.pose, kCubeCentre), kMagenta);
  EXPECT_GT(count(box_area(kPairCube.pose, kCubeBoxCentre, kCubeBoxSize, 4), dark_blue), 40);
}

// A marker held up to the camera turns from 30 degrees of tilt to face-on and back while it
// moves across (far enough each frame that the tracker takes its new corners): its cube stays
// on it in every frame, and its size changes smoothly with the pose.
TEST_F(Overlay, CubeStaysOnAMarkerTurningToFaceOnAndBack) {
  std::vector<double> tilts;
  for (double t = 30.0; t > 0.0; t -= 2.5) tilts.push_back(t);
  for (double t = 0.0; t <= 30.0; t += 2.5) tilts.push_back(t);
  double last_size = 0.0;
  for (size_t i = 0; i < tilts.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i << ", tilt " << tilts[i]);
    const Marker held{40, pose(tilts[i], 0, 12, -30.0 + 2.5 * double(i), 0, 320)};
    show({held});
    ASSERT_NE(candidate_of(held), nullptr) << "marker not identified";
    read_left();
    const int inside = count(box_area(held.pose, kCubeCentre, kCubeSize, 4), magenta_hue);
    EXPECT_EQ(count_outside(box_area(held.pose, kCubeCentre, kCubeSize, 4), magenta_hue), 0);
    EXPECT_EQ(at_point(held.pose, kCubeCentre), kMagenta);
    ASSERT_GT(inside, 200) << "no cube";
    const double size = std::sqrt(double(inside));
    if (last_size > 0.0) {
      EXPECT_NEAR(size / last_size, 1.0, 0.15);
    }
    last_size = size;
  }
}

// Face-on, the light marker is posed with the focal length a tilted marker left: its sphere
// stands on it and the light goes where the marker is.
TEST_F(Overlay, FaceOnLightMarkerAfterATiltedOneShowsItsSphereAndPlacesTheLight) {
  show({kLight});
  ASSERT_NE(candidate_of(kLight), nullptr);
  const Marker face_on{20, pose(0, 0, 12, 0, 0, 320)};
  show({face_on});
  ASSERT_NE(candidate_of(face_on), nullptr);
  read_left();
  const double sphere_centre[3] = {0, 0, 14};
  EXPECT_EQ(at_point(face_on.pose, sphere_centre), kYellow);
  const double sphere_size[3] = {10, 10, 10};
  const Area sphere = box_area(face_on.pose, sphere_centre, sphere_size, 2);
  auto yellow = [](Rgb p) { return p == kYellow; };
  EXPECT_GT(count(sphere, yellow), 30);
  EXPECT_EQ(count_outside(sphere, yellow), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(g_light_position[i], face_on.pose.t[i], 0.1 * face_on.pose.t[2]) << i;
}

TEST_F(Overlay, OrbitAnglesAdvanceOncePerDrawAndWrapPast360) {
  show({kTorus});
  ASSERT_NE(candidate_of(kTorus), nullptr);
  const float cube_angle = g_cube_orbit_angle;
  const float sphere_angle = g_sphere_orbit_angle;
  g_torus_orbit_angle = 351.0f;
  for (float expected : {355.5f, 360.0f, 0.0f, 4.5f}) {
    app_left_repaint_cb(app_->left_canvas);
    EXPECT_EQ(g_torus_orbit_angle, expected);
    app_right_repaint_cb(app_->right_canvas);
    EXPECT_EQ(g_torus_orbit_angle, expected) << "the right view draws nothing";
  }
  EXPECT_EQ(g_cube_orbit_angle, cube_angle);
  EXPECT_EQ(g_sphere_orbit_angle, sphere_angle);
}

TEST_F(Overlay, DrawingLeavesTheViewsOwnStateAsItWas) {
  show({kPairLight, kPairCube});
  gl_canvas_make_current(app_->left_canvas);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The canvas is larger than the overlay's 320 x 240 area.
  EXPECT_GT(viewport[2], W);
  GLdouble projection[16], modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  EXPECT_FLOAT_EQ(float(projection[0]), float(2.0 / viewport[2]));
  EXPECT_FLOAT_EQ(float(projection[5]), float(2.0 / viewport[3]));
  for (int i = 0; i < 16; i++) EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  for (GLenum cap : {GL_LIGHTING, GL_LIGHT1, GL_DEPTH_TEST, GL_COLOR_MATERIAL, GL_NORMALIZE})
    EXPECT_FALSE(glIsEnabled(cap)) << cap;
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

TEST_F(Overlay, TextIsDrawnFromItsRasterPosition) {
  gl_canvas_make_current(app_->left_canvas);
  glDrawBuffer(GL_BACK);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  app_draw_text(10, 20, 0, GLUT_BITMAP_8_BY_13, "Talmora");
  std::vector<unsigned char> pixels(size_t(W) * H * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  int inside = 0, outside = 0;
  for (int row = 0; row < H; row++)
    for (int col = 0; col < W; col++) {
      if (pixels[(size_t(row) * W + col) * 3] != 255) continue;
      // Seven characters 8 pixels wide; the cells reach a little below the baseline.
      if (col >= 10 && col < 10 + 7 * 8 && row >= 20 - 4 && row < 20 + 13) inside++;
      else outside++;
    }
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
}

}  // namespace
