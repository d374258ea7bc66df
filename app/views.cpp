/*
 * Draws the two frame views with OpenGL. A repaint clears its canvas, copies the current frame if
 * there is one, then draws the overlays on top and swaps the buffers. It relies on the projection
 * and row alignment that the resize callback set in the same canvas's context.
 */
#include "app/views.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "app/app_data.h"
#include "app/overlay.h"

int app_repaint(GuiElement* canvas, int is_left) {
  AppData* app = app_data_of(canvas);
  gl_canvas_make_current(canvas);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (app != nullptr && app->gray_image != nullptr) {
    const Image* gray = app->gray_image;
    // Under app_reshape's projection this is the lower left corner; glDrawPixels fills upwards
    // from it, so row 0 of the frame is the bottom row.
    glRasterPos2f(0, 0);
    if (is_left)
      glDrawPixels(gray->width, gray->height, GL_RGB, GL_UNSIGNED_BYTE, app->rgb_buffer);
    else
      glDrawPixels(gray->width, gray->height, GL_LUMINANCE, GL_UNSIGNED_BYTE, gray->planes[0]);
  }
  app_draw_overlays(is_left);
  gl_canvas_swap_buffers(canvas);
  return GUI_CONTINUE;
}

int app_left_repaint_cb(GuiElement* canvas) { return app_repaint(canvas, 1); }

int app_right_repaint_cb(GuiElement* canvas) { return app_repaint(canvas, 0); }

void app_reshape(int width, int height) {
  glClearColor(0, 0, 0, 1);
  // Frames have unpadded rows, whatever their width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0.0, double(width), 0.0, double(height));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

int app_resize_cb(GuiElement* canvas, int width, int height) {
  gl_canvas_make_current(canvas);
  app_reshape(width, height);
  return GUI_CONTINUE;
}
