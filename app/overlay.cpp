#include "app/overlay.h"

#include <GL/glut.h>
#include <GL/gl.h>

#include "app/overlay_calibration.h"
#include "core/frame.h"
#include "core/marker_candidate.h"
#include "core/pose_matrices.h"

int g_light_on = 1;
float g_light_position[3] = {0.0f, 0.0f, 0.0f};
float g_torus_orbit_angle = 180.0f;
float g_cube_orbit_angle = 0.0f;
float g_sphere_orbit_angle = 120.0f;

namespace {

constexpr int kLightCode = 20;
constexpr int kTeapotCode = 60;
// The projection is the calibration's own: a 320 x 240 image, whatever the view's size.
constexpr int kOverlayWidth = 320;
constexpr int kOverlayHeight = 240;
constexpr double kNear = 10.0;
constexpr double kFar = 10000.0;
constexpr float kOrbitStep = 4.5f;

void draw_torus() { glutSolidTorus(10.0, 20.0, 20, 20); }
void draw_cube() { glutSolidCube(20.0); }
void draw_sphere() { glutSolidSphere(20.0, 20, 20); }

// A torus, cube or sphere standing on the marker, with an invisible box beside it that a
// small sphere circles; the box hides the sphere while it stands in front of it.
struct OrbitingObject {
  int code;
  float colour[3];
  void (*draw)();
  float box_translation[3];
  float box_scale[3];
  float outline_colour[3];
  float orbit_colour[3];
  float orbit_centre[3];
  float orbit_radius;
  float orbit_scale;
  float* angle;
};

const OrbitingObject kObjects[] = {
    {30, {0, 1, 1}, draw_torus, {0, -80, 20}, {60, 16.5f, 40}, {0, 0, 0.7f}, {0, 1, 0},
     {0, -80, 10}, 38, 2.4f, &g_torus_orbit_angle},
    {40, {1, 0, 1}, draw_cube, {61.3f, 0, 7.5f}, {20, 19, 15}, {0, 0, 0.7f}, {1, 0, 0},
     {61.3f, 1, 0}, 22, 1.5f, &g_cube_orbit_angle},
    {50, {0, 0.8f, 0.3f}, draw_sphere, {0, 68.5f, 11}, {24, 16, 22}, {0, 0, 0.8f}, {1, 0, 0},
     {0, 68.5f, 5}, 22, 1.5f, &g_sphere_orbit_angle},
};

const OrbitingObject* orbiting_object(int code) {
  for (const OrbitingObject& o : kObjects)
    if (o.code == code) return &o;
  return nullptr;
}

void box_transform(const OrbitingObject& o) {
  glTranslatef(o.box_translation[0], o.box_translation[1], o.box_translation[2]);
  glScalef(o.box_scale[0], o.box_scale[1], o.box_scale[2]);
}

// Writes only depth, so the box hides what is drawn behind it later.
void draw_depth_box(const OrbitingObject& o) {
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glPushMatrix();
  box_transform(o);
  glutSolidCube(1.0);
  glPopMatrix();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Places LIGHT1 at the last light marker, seen from this marker; the yellow sphere marks
// a light marker only when it is the first of the repaint.
void light_block(int code, const double* T) {
  static const GLfloat spot_light_pos[4] = {0, 0, 0, 1};
  glPushMatrix();
  if (g_light_on == 0) {
    glPushMatrix();
    glTranslatef(0, 0, 14);
    glColor3f(1, 1, 0);
    glutSolidSphere(5.0, 10, 10);
    glPopMatrix();
  }
  if (g_light_on == 1) {
    glPushMatrix();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    glTranslatef(-g_light_position[1], g_light_position[0], g_light_position[2]);
    glTranslatef(float(T[1]), -float(T[0]), -float(T[2]));
    glTranslatef(0, 0, 14);
    glLightfv(GL_LIGHT1, GL_POSITION, spot_light_pos);
    glPopMatrix();
  }
  glPopMatrix();
  g_light_on = 1;
  if (code == kLightCode) {
    g_light_position[0] = float(T[0]);
    g_light_position[1] = float(T[1]);
    g_light_position[2] = float(T[2]);
  }
}

void draw_orbiting_object(const OrbitingObject& o) {
  glPushMatrix();
  glColor3fv(o.colour);
  glTranslatef(0, 0, 10);
  o.draw();
  glPopMatrix();

  if (g_light_on == 0) {
    glPushMatrix();
    glColor3fv(o.outline_colour);
    box_transform(o);
    glutWireCube(1.0);
    glPopMatrix();
  }

  glPushMatrix();
  glColor3fv(o.orbit_colour);
  glTranslatef(o.orbit_centre[0], o.orbit_centre[1], o.orbit_centre[2]);
  glPushMatrix();
  glRotatef(*o.angle, 0, 0, 1);
  glTranslatef(0, -o.orbit_radius, 0);
  glScalef(o.orbit_scale, o.orbit_scale, o.orbit_scale);
  glutSolidSphere(1.0, 10, 10);
  glPopMatrix();
  glPopMatrix();

  *o.angle += kOrbitStep;
  if (*o.angle > 360.0f) *o.angle = 0.0f;
}

void draw_teapot() {
  glPushMatrix();
  glColor3f(1, 0, 0.3f);
  glTranslatef(0, 0, 5);
  glRotatef(90, 1, 0, 0);
  glutWireTeapot(10.0);
  glPopMatrix();
}

void set_up(const double* modelview, const double* projection) {
  static const GLfloat light_pos[4] = {0, 0, 0, 1};
  static const GLfloat light_amb[4] = {0.3f, 0.3f, 0.3f, 1};
  static const GLfloat light_diff[4] = {0.7f, 0.7f, 0.7f, 1};
  static const GLfloat light_spec[4] = {1, 1, 1, 1};
  static const GLfloat specular_reflection[4] = {1, 1, 1, 1};
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glViewport(0, 0, kOverlayWidth, kOverlayHeight);
  // Each marker is depth-tested only against its own objects.
  glEnable(GL_DEPTH_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  glLightfv(GL_LIGHT1, GL_POSITION, light_pos);
  glLightfv(GL_LIGHT1, GL_AMBIENT, light_amb);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, light_diff);
  glLightfv(GL_LIGHT1, GL_SPECULAR, light_spec);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular_reflection);
  glMateriali(GL_FRONT, GL_SHININESS, 128);
  glDisable(GL_LIGHTING);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, light_amb);
  // The current colour sets the front material, lit or not.
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_NORMALIZE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixd(projection);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixd(modelview);
}

void tear_down() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glPopAttrib();  // the view's viewport, colour, enables and lights
}

}  // namespace

void app_draw_overlays(int is_left) {
  if (is_left == 1 && g_candidate_count > 0) {
    // The first light marker goes first, valid or not, so that it lights the markers drawn
    // after it; taken out of the valid ones, it is not drawn again below.
    for (int i = 0; i < g_candidate_count; i++) {
      MarkerCandidate* candidate = g_candidates[i];
      if (candidate->code == kLightCode) {
        app_draw_overlay(candidate);
        candidate->invalidate();
        break;
      }
    }
    for (int i = 0; i < g_candidate_count; i++)
      if (g_candidates[i]->is_valid()) app_draw_overlay(g_candidates[i]);
  }
  g_light_on = 0;
}

void app_draw_overlay(MarkerCandidate* candidate) {
  double f = 0.0;
  double T[3] = {0.0, 0.0, 0.0};
  double r[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  // A marker without a finite pose is not drawn in this repaint, and a light marker keeps
  // g_light_position (and g_light_on) as they were.
  if (app_overlay_calibrate(candidate, &f, T, r) == 0) return;
  double modelview[16];
  double projection[16];
  modelview_from_pose(T, r, modelview);
  projection_from_focal(f, kNear, kFar, kOverlayWidth, kOverlayHeight, projection);

  set_up(modelview, projection);
  const int code = candidate->code;
  const OrbitingObject* object = orbiting_object(code);
  if (object != nullptr) draw_depth_box(*object);
  if (code == kLightCode || g_light_on != 0) light_block(code, T);
  // Lighting, once enabled by the light block, stays on for the object.
  if (object != nullptr)
    draw_orbiting_object(*object);
  else if (code == kTeapotCode)
    draw_teapot();
  tear_down();
}

void app_draw_text(float x, float y, float z, void* font, const char* text) {
  glRasterPos3f(x, y, z);
  for (const char* c = text; *c != '\0'; c++) glutBitmapCharacter(font, static_cast<unsigned char>(*c));
}
