#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/app/display_app.h"
#include "app/app_data.h"
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "app/sources.h"
#include "app/views.h"
#include "platform/capture/capture_testing.h"
#include "platform/gui/gui.h"
#include "tests/platform/capture/synthetic_device.h"

namespace {

// The main window on the real display, fed by one synthetic camera of the given size.
class Views : public DisplayApp {
 protected:
  // The canvas's window is mapped, and the toolkit has drawn all it had to and has had every
  // drawing request it made carried out by the X server.
  bool drawn(GuiElement* canvas) {
    Window window = Window(reinterpret_cast<std::uintptr_t>(gui_get_attribute(canvas, "WID")));
    XWindowAttributes a;
    if (!XGetWindowAttributes(fl_display, window, &a) || a.map_state != IsViewable) return false;
    XSync(fl_display, False);
    return XPending(fl_display) == 0 && !Fl::damage();
  }
  // A frame top row first, as the camera delivers it: pixel (x, y) = (x, y, 255 - x).
  std::vector<unsigned char> pattern(int width, int height) {
    std::vector<unsigned char> f;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        f.insert(f.end(), {static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                           static_cast<unsigned char>(255 - x)});
    return f;
  }
  void show_frame(const std::vector<unsigned char>& frame) {
    feed_->push(frame);
    ASSERT_EQ(app_idle_cb(), GUI_CONTINUE);
  }
  // What the canvas shows on the screen: width x height RGB pixels from its lower left
  // corner, bottom row first.
  std::vector<unsigned char> shown(GuiElement* canvas, int width, int height) {
    EXPECT_TRUE(run_until([&] { return drawn(canvas); })) << "the canvas was not drawn";
    Display* display = XOpenDisplay(nullptr);
    EXPECT_NE(display, nullptr);
    std::vector<unsigned char> pixels;
    if (display == nullptr) return pixels;
    Window window = Window(reinterpret_cast<std::uintptr_t>(gui_get_attribute(canvas, "WID")));
    XWindowAttributes a;
    XGetWindowAttributes(display, window, &a);
    int rows = std::min(height, a.height);
    XImage* image = XGetImage(display, window, 0, a.height - rows, unsigned(std::min(width, a.width)),
                              unsigned(rows), AllPlanes, ZPixmap);
    // Rows the canvas does not have read as a colour no frame here contains.
    pixels.assign(size_t(width) * height * 3, 0x5A);
    for (int y = 0; image != nullptr && y < rows; y++)
      for (int x = 0; x < std::min(width, a.width); x++) {
        unsigned long p = XGetPixel(image, x, rows - 1 - y);
        unsigned char* out = &pixels[(size_t(y) * width + x) * 3];
        out[0] = (p >> 16) & 0xFF;
        out[1] = (p >> 8) & 0xFF;
        out[2] = p & 0xFF;
      }
    if (image != nullptr) XDestroyImage(image);
    XCloseDisplay(display);
    return pixels;
  }
  std::vector<int> viewport(GuiElement* canvas) {
    gl_canvas_make_current(canvas);
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
  }

};

// The frame as OpenGL rows: bottom row first.
std::vector<unsigned char> bottom_first(const std::vector<unsigned char>& top_first, int width, int height) {
  std::vector<unsigned char> out;
  for (int y = height - 1; y >= 0; y--)
    out.insert(out.end(), top_first.begin() + y * width * 3, top_first.begin() + (y + 1) * width * 3);
  return out;
}

TEST_F(Views, EachViewShowsAWholeFrameAtOnePixelPerPixel) {
  start(320, 240);
  for (GuiElement* canvas : {app_->left_canvas, app_->right_canvas}) {
    std::vector<int> v = viewport(canvas);
    EXPECT_GE(v[2], 320);
    EXPECT_GE(v[3], 240);
  }
  // Before any frame both views show only black.
  std::vector<unsigned char> black(320 * 240 * 3, 0);
  EXPECT_EQ(shown(app_->left_canvas, 320, 240), black);

  choose("Connect Input Device...");
  std::vector<unsigned char> frame = pattern(320, 240);
  show_frame(frame);
  std::vector<unsigned char> expected = bottom_first(frame, 320, 240);
  EXPECT_EQ(shown(app_->left_canvas, 320, 240), expected);

  std::vector<unsigned char> right = shown(app_->right_canvas, 320, 240);
  const unsigned char* gray = app_->gray_image->planes[0];
  int mismatches = 0;
  for (int i = 0; i < 320 * 240; i++)
    for (int c = 0; c < 3; c++) mismatches += right[size_t(i) * 3 + c] != gray[i];
  EXPECT_EQ(mismatches, 0);

  // A repaint asked for by the system draws the same frame again.
  app_left_repaint_cb(app_->left_canvas);
  EXPECT_EQ(shown(app_->left_canvas, 320, 240), expected);
}

TEST_F(Views, OddWidthsHaveNoRowSkewAndTheRestStaysBlack) {
  start(321, 3);
  choose("Connect Input Device...");
  std::vector<unsigned char> frame = pattern(321, 3);
  show_frame(frame);
  // The row above the frame is the rest of the view.
  std::vector<unsigned char> left = shown(app_->left_canvas, 321, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 321; x++) {
      const unsigned char* p = &left[(size_t(y) * 321 + x) * 3];
      std::vector<int> got(p, p + 3);
      std::vector<int> want = {0, 0, 0};
      if (y < 3) want = {x & 0xFF, 2 - y, 255 - (x & 0xFF)};
      ASSERT_EQ(got, want) << "x " << x << " y " << y;
    }
}

TEST_F(Views, BinaryFrameInTheRightView) {
  start(4, 1);
  choose("Connect Input Device...");
  app_->flags.process = 1;
  show_frame({10, 10, 10, 20, 20, 20, 200, 200, 200, 250, 250, 250});
  std::vector<unsigned char> right = shown(app_->right_canvas, 4, 1);
  EXPECT_EQ(std::vector<int>(right.begin(), right.end()),
            (std::vector<int>{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
  std::vector<unsigned char> left = shown(app_->left_canvas, 4, 1);
  EXPECT_EQ(left[0], 10);
  EXPECT_EQ(left[9], 250);
}

TEST_F(Views, ResizeSetsOnePixelPerUnit) {
  start(4, 1);
  gui_script_invoke(app_->left_canvas, "RESIZE_CB", 200, 100);
  EXPECT_EQ(viewport(app_->left_canvas), (std::vector<int>{0, 0, 200, 100}));
  gl_canvas_make_current(app_->left_canvas);
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // OpenGL keeps the matrix in single precision.
  EXPECT_FLOAT_EQ(float(projection[0]), 2.0f / 200);
  EXPECT_FLOAT_EQ(float(projection[5]), 2.0f / 100);
  EXPECT_FLOAT_EQ(float(projection[12]), -1.0f);
  EXPECT_FLOAT_EQ(float(projection[13]), -1.0f);
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 1);
}

}  // namespace
