// The application's window tree at its initial size: each canvas shows a whole 320 x 240 frame.
#include "tests/platform/gui/display/display_fixture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

namespace {

// Builds a window of toolbar, two OpenGL canvases and status line under a menu, then checks on the
// real screen that neither canvas cuts off its frame. The test fills g_frame before the window is
// shown, because repaint draws straight from it. reshape sets up the projection and pixel storage
// that repaint relies on, so it has to run first in a canvas's context. The white edge of the
// frame is what the screen checks look for: it disappears if a canvas is too small.
GuiElement* g_left = nullptr;
std::vector<unsigned char> g_frame;

// Draws a 320 x 240 frame at one pixel per frame pixel from the lower left corner, as the views do.
int repaint(GuiElement* canvas) {
  gl_canvas_make_current(canvas);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Under reshape's projection this is the lower left corner; a raster position outside the clip
  // volume would make glDrawPixels draw nothing.
  glRasterPos2f(0, 0);
  glDrawPixels(320, 240, GL_RGB, GL_UNSIGNED_BYTE, g_frame.data());
  gl_canvas_swap_buffers(canvas);
  return GUI_CONTINUE;
}

int reshape(GuiElement* canvas, int w, int h) {
  gl_canvas_make_current(canvas);
  glClearColor(0, 0, 0, 1);
  // Rows of g_frame follow each other without padding, 320 * 3 = 960 bytes each.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel, so positions in repaint are pixel positions whatever the canvas size.
  gluOrtho2D(0.0, w, 0.0, h);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return GUI_CONTINUE;
}

void name_picture(const char* name) {
  // Every pixel has index 0, so the whole picture takes the BGCOLOR entry set below.
  static const unsigned char map[23 * 23] = {0};
  GuiElement* image = gui_create_image(23, 23, map);
  gui_set_attribute(image, "0", "BGCOLOR");
  gui_set_handle(name, image);
}

GuiElement* picture_button(const char* image) {
  GuiElement* b = gui_create_button("", "noop_cb");
  gui_set_attribute(b, "IMAGE", image);
  return b;
}

using WindowLayout = DisplayGui;

TEST_F(WindowLayout, EachCanvasShowsAWhole320By240Frame) {
  // A frame whose top row and right column are white, the rest mid grey; stored bottom row first.
  g_frame.assign(320 * 240 * 3, 128);
  // Row 239 is the top one, as glDrawPixels goes upwards. For x = 319 the offset is (239 * 320 +
  // 319) * 3 = 230397, the last pixel of the 230400 bytes.
  for (int x = 0; x < 320; ++x)
    for (int c = 0; c < 3; ++c) g_frame[(239 * 320 + x) * 3 + c] = 255;
  for (int y = 0; y < 240; ++y)
    for (int c = 0; c < 3; ++c) g_frame[(y * 320 + 319) * 3 + c] = 255;

  for (const char* n : {"icon_lib_open", "icon_lib_connect", "icon_lib_configure", "icon_lib_capture"})
    name_picture(n);
  gui_register_callback("repaint_cb", repaint);
  gui_register_callback("resize_cb", reshape);

  GuiElement* toggle = gui_create_toggle("", "noop_cb");
  gui_set_attribute(toggle, "IMAGE", "icon_lib_capture");
  GuiElement* val1 = gui_create_valuator("HORIZONTAL");
  GuiElement* val2 = gui_create_valuator("HORIZONTAL");
  GuiElement* toolbar = gui_create_hbox(
      picture_button("icon_lib_open"), picture_button("icon_lib_connect"),
      picture_button("icon_lib_configure"), toggle, gui_create_fill(),
      gui_create_button("user1", "noop_cb"), gui_create_button("user2", "noop_cb"),
      gui_create_button("user3", "noop_cb"), val1, val2, nullptr);
  gui_set_attribute(toolbar, "ALIGNMENT", "ACENTER");
  gui_set_attribute(toolbar, "MARGIN", "2x2");
  GuiElement* canvases[2];
  for (GuiElement*& c : canvases) {
    c = gl_canvas_create("repaint_cb");
    gui_set_attribute(c, "BORDER", "NO");
    gui_set_attribute(c, "BUFFER", "DOUBLE");
    gui_set_attribute(c, "RESIZE_CB", "resize_cb");
  }
  g_left = canvases[0];
  GuiElement* label = gui_create_label("status");
  gui_set_attribute(label, "EXPAND", "HORIZONTAL");
  gui_set_attribute(label, "FONT", "COURIER_NORMAL_10");
  GuiElement* status = gui_set_attributes(gui_create_hbox(gui_create_frame(gui_create_hbox(label, nullptr)), nullptr),
                                          "MARGIN=5x5");
  GuiElement* canvas_box = gui_set_attributes(gui_create_hbox(canvases[0], canvases[1], nullptr), "GAP=5");
  auto submenu = [](const char* title) {
    return gui_create_submenu(title, gui_create_menu(gui_create_menu_item("x", "noop_cb"), nullptr));
  };
  gui_set_handle("app_menu", gui_create_menu(submenu("File"), submenu("Capture"), submenu("Process"),
                                             submenu("Help"), nullptr));
  GuiElement* dialog = gui_create_dialog(gui_create_vbox(toolbar, canvas_box, status, nullptr));
  gui_set_attribute(dialog, "MENU", "app_menu");
  gui_set_attribute(dialog, "TITLE", "Talmora");
  // Two canvases of 320 and the gap of 5 need 645 of the 648 pixels across; a height of 240 leaves
  // 73 of the 313 for the other rows.
  gui_set_attribute(dialog, "RASTERSIZE", "648x313");
  gui_set_attribute(dialog, "SHRINK", "YES");
  show(dialog, -1, -1);

  for (GuiElement* c : canvases) {
    EXPECT_GE(c->w, 320) << "canvas width";
    EXPECT_GE(c->h, 240) << "canvas height";
    // The frame's top right pixel is on the screen: the frame is drawn whole.
    const int top = screen_y(c) + c->h - 240;
    // Screen y grows downwards while the frame sits at the canvas's bottom: in a canvas 250 high,
    // its top row is 10 pixels below the canvas's top.
    EXPECT_EQ(wait_pixel(screen_x(c) + 319, top, {255, 255, 255}), (ScreenPixel{255, 255, 255}));
    // One pixel further in, the frame is grey already, so a stretched or shifted picture fails
    // here.
    EXPECT_EQ(pixel(screen_x(c) + 318, top + 1), (ScreenPixel{128, 128, 128}));
  }
  // The toolbar and the status line keep their natural heights above and below.
  EXPECT_GE(val1->h, 1);
  EXPECT_LE(toolbar->h + canvas_box->h + status->h, 313);
  // The text alone is far narrower; this width shows that EXPAND reaches the label through the
  // frame and both boxes.
  EXPECT_GT(label->w, 600);
}

}  // namespace
