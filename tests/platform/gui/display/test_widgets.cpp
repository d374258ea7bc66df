// Widgets, canvases and pointer input for real.
#include "tests/platform/gui/display/display_fixture.h"

#include "platform/gui/gui_fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <GL/gl.h>

#include <string>
#include <vector>

namespace {


struct Seen {
  std::vector<GuiElement*> elements;
  std::vector<double> values;
  std::vector<unsigned char> canvas_pixel;
  int resizes = 0;
};
Seen g_seen;

int on_element(GuiElement* e) {
  g_seen.elements.push_back(e);
  return GUI_CONTINUE;
}
int on_state(GuiElement* e, int state) {
  g_seen.elements.push_back(e);
  g_seen.values.push_back(state);
  return GUI_CONTINUE;
}
int on_value(GuiElement* e, double v) {
  g_seen.elements.push_back(e);
  g_seen.values.push_back(v);
  return GUI_CONTINUE;
}

// Clears to a known colour and reads a pixel back before the swap.
int repaint_teal(GuiElement* canvas) {
  gl_canvas_make_current(canvas);
  glClearColor(0.0f, 128.0f / 255.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  g_seen.canvas_pixel.assign(4, 0);
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, g_seen.canvas_pixel.data());
  gl_canvas_swap_buffers(canvas);
  return GUI_CONTINUE;
}

int count_resize(GuiElement* canvas, int w, int h) {
  ++g_seen.resizes;
  gl_canvas_make_current(canvas);
  glViewport(0, 0, w, h);
  return GUI_CONTINUE;
}

class Reset : public DisplayGui {
 protected:
  void SetUp() override {
    DisplayGui::SetUp();
    g_seen = Seen{};
  }
};
using Display = Reset;

bool dark(const ScreenPixel& p) { return p.r + p.g + p.b < 200; }

TEST_F(Display, AWindowShowsItsWidgets) {
  GuiElement* label = gui_create_label("WWWWWWWW");
  gui_set_attribute(label, "FONT", "COURIER_NORMAL_10");
  GuiElement* button = gui_create_button("MMMMMM", nullptr);
  GuiElement* canvas = gl_canvas_create("teal_cb");
  gui_set_attribute(canvas, "BUFFER", "DOUBLE");
  gui_set_attribute(canvas, "RASTERSIZE", "64x48");
  gui_register_callback("teal_cb", repaint_teal);
  GuiElement* dialog = gui_create_dialog(gui_create_vbox(label, button, canvas, nullptr));
  gui_set_attribute(dialog, "TITLE", "widgets");
  show(dialog, 40, 40);

  // The label's text and the button's text are drawn in dark pixels inside their places.
  auto has_dark = [](GuiElement* e) {
    for (const ScreenPixel& p : grab(screen_x(e), screen_y(e), e->w, e->h))
      if (dark(p)) return true;
    return false;
  };
  EXPECT_TRUE(run_until([&] { return has_dark(label); }));
  EXPECT_TRUE(run_until([&] { return has_dark(button); }));
  // The canvas shows its clear colour.
  EXPECT_EQ(wait_pixel(screen_x(canvas) + 10, screen_y(canvas) + 10, {0, 128, 255}), (ScreenPixel{0, 128, 255}));
}

TEST_F(Display, CanvasClearColourReadsBack) {
  gui_register_callback("teal_cb", repaint_teal);
  gui_register_callback("resize_cb", count_resize);
  GuiElement* canvas = gl_canvas_create("teal_cb");
  gui_set_attribute(canvas, "BUFFER", "DOUBLE");
  gui_set_attribute(canvas, "RESIZE_CB", "resize_cb");
  GuiElement* dialog = gui_create_dialog(canvas);
  gui_set_attribute(dialog, "RASTERSIZE", "100x80");
  show(dialog, 60, 60);
  ASSERT_TRUE(run_until([] { return !g_seen.canvas_pixel.empty(); }));
  EXPECT_EQ(g_seen.canvas_pixel, (std::vector<unsigned char>{0, 128, 255, 255}));
  EXPECT_EQ(g_seen.resizes, 1);  // the first show reports the size once
  EXPECT_NE(gui_get_attribute(canvas, "WID"), nullptr);
  // Drawing from outside a repaint (as the frame loop does) reaches the screen after the swap.
  g_seen.canvas_pixel.clear();
  repaint_teal(canvas);
  EXPECT_EQ(g_seen.canvas_pixel, (std::vector<unsigned char>{0, 128, 255, 255}));
  EXPECT_EQ(wait_pixel(screen_x(canvas) + 50, screen_y(canvas) + 40, {0, 128, 255}), (ScreenPixel{0, 128, 255}));
}

int read_viewport(GuiElement* canvas) {
  gl_canvas_make_current(canvas);
  GLint v[4] = {-1, -1, -1, -1};
  glGetIntegerv(GL_VIEWPORT, v);
  g_seen.values.assign(v, v + 4);
  gl_canvas_swap_buffers(canvas);
  return GUI_CONTINUE;
}

TEST_F(Display, WithoutResizeCbTheCanvasOnlySetsItsViewport) {
  gui_register_callback("viewport_cb", read_viewport);
  GuiElement* small = gl_canvas_create("viewport_cb");
  gui_set_attribute(small, "RASTERSIZE", "40x30");
  GuiElement* dialog = gui_create_dialog(gui_create_hbox(small, nullptr));
  gui_set_attribute(dialog, "RASTERSIZE", "200x100");
  show(dialog, 70, 70);
  ASSERT_TRUE(run_until([] { return g_seen.values.size() == 4; }));
  // The canvas expands to the dialog's client area; its viewport follows its size.
  EXPECT_EQ(g_seen.values, (std::vector<double>{0, 0, 200, 100}));
  // A new size after the context exists: only the canvas's own handling can set this.
  g_seen.values.clear();
  dialog->native_dialog->window->size(300, 150);
  ASSERT_TRUE(run_until([] { return g_seen.values.size() == 4 && g_seen.values[2] == 300; }));
  EXPECT_EQ(g_seen.values, (std::vector<double>{0, 0, 300, 150}));
}

TEST_F(Display, AButtonClickReachesItsNamedCallback) {
  GuiElement* button = gui_create_button("Press", "press_cb");
  GuiElement* dialog = gui_create_dialog(gui_create_hbox(button, nullptr));
  gui_set_attribute(dialog, "RASTERSIZE", "200x60");
  show(dialog, 80, 80);
  // Bound after the button exists: the name is looked up at the click.
  gui_register_callback("press_cb", on_element);
  xdotool("mousemove " + std::to_string(screen_x(button) + button->w / 2) + " " +
          std::to_string(screen_y(button) + button->h / 2) + " click 1");
  ASSERT_TRUE(run_until([] { return !g_seen.elements.empty(); }));
  EXPECT_EQ(g_seen.elements, (std::vector<GuiElement*>{button}));
}

// Clicks the middle of an element.
void click(GuiElement* e) {
  DisplayGui::xdotool("mousemove " + std::to_string(DisplayGui::screen_x(e) + e->w / 2) + " " +
                      std::to_string(DisplayGui::screen_y(e) + e->h / 2) + " click 1");
}

TEST_F(Display, AnInactiveButtonReportsNothing) {
  GuiElement* button = gui_create_button("Press", "press_cb");
  gui_set_attribute(button, "ACTIVE", "NO");
  gui_register_callback("press_cb", on_element);
  // A click on this one, sent after, shows that the first click has been handled.
  GuiElement* after = gui_create_button("After", "press_cb");
  GuiElement* dialog = gui_create_dialog(gui_create_hbox(button, after, nullptr));
  show(dialog, 80, 80);
  click(button);
  click(after);
  ASSERT_TRUE(run_until([] { return !g_seen.elements.empty(); })) << "no click was handled";
  EXPECT_EQ(g_seen.elements, (std::vector<GuiElement*>{after}));
  g_seen.elements.clear();
  gui_set_attribute(button, "ACTIVE", "YES");
  click(button);
  ASSERT_TRUE(run_until([] { return !g_seen.elements.empty(); }));
  EXPECT_EQ(g_seen.elements, (std::vector<GuiElement*>{button}));
}

TEST_F(Display, AToggleClickPassesItsNewState) {
  GuiElement* toggle = gui_create_toggle("Run", "toggle_cb");
  gui_register_callback("toggle_cb", on_state);
  GuiElement* dialog = gui_create_dialog(gui_create_hbox(toggle, nullptr));
  show(dialog, 80, 80);
  const std::string at = std::to_string(screen_x(toggle) + toggle->w / 2) + " " +
                         std::to_string(screen_y(toggle) + toggle->h / 2);
  xdotool("mousemove " + at + " click 1");
  ASSERT_TRUE(run_until([] { return g_seen.values.size() == 1; }));
  EXPECT_STREQ(gui_get_attribute(toggle, "VALUE"), "ON");
  xdotool("click 1");
  ASSERT_TRUE(run_until([] { return g_seen.values.size() == 2; }));
  EXPECT_EQ(g_seen.values, (std::vector<double>{1, 0}));
  EXPECT_STREQ(gui_get_attribute(toggle, "VALUE"), "OFF");
  gui_set_attribute(toggle, "VALUE", "ON");
  EXPECT_STREQ(gui_get_attribute(toggle, "VALUE"), "ON");
}

TEST_F(Display, ADragOnTheValuatorReportsEveryMotionAndAClickNothing) {
  GuiElement* val = gui_create_valuator("HORIZONTAL");
  gui_set_attribute(val, "MOUSEMOVE_CB", "val_cb");
  gui_register_callback("val_cb", on_value);
  // Clicked after each check that something did not happen: once its report is in, all
  // that was sent before it has been handled.
  GuiElement* marker = gui_create_button("Mark", "marker_cb");
  gui_register_callback("marker_cb", on_element);
  GuiElement* dialog = gui_create_dialog(gui_create_vbox(val, marker, nullptr));
  show(dialog, 100, 100);
  const int y = screen_y(val) + val->h / 2;
  const int left = screen_x(val);
  auto mark = [&] {
    click(marker);
    return run_until([&] { return !g_seen.elements.empty() && g_seen.elements.back() == marker; });
  };

  // A click alone moves the handle but reports nothing.
  xdotool("mousemove " + std::to_string(left + val->w * 3 / 4) + " " + std::to_string(y) + " click 1");
  ASSERT_TRUE(mark()) << "the marker's click was not handled";
  EXPECT_TRUE(g_seen.values.empty());
  EXPECT_GT(std::atof(gui_get_attribute(val, "VALUE")), 0.5);
  g_seen.elements.clear();

  // A drag from the left end past the right end: a report for each motion, ending at 1.0.
  // Each motion is handled before the next is sent, as between a person's motions: motions
  // that are queued together reach the toolkit as one.
  xdotool("mousemove " + std::to_string(left + 2) + " " + std::to_string(y));
  xdotool("mousedown 1");
  for (size_t step = 1; step <= 8; ++step) {
    xdotool("mousemove " + std::to_string(left + int(step) * (val->w + 20) / 8) + " " + std::to_string(y));
    ASSERT_TRUE(run_until([&] { return g_seen.values.size() >= step; }))
        << "motion " << step << " was not reported; valuator " << val->w << "x" << val->h;
  }
  xdotool("mouseup 1");
  EXPECT_EQ(g_seen.values.size(), 8u);
  for (size_t i = 1; i < g_seen.values.size(); ++i) EXPECT_GE(g_seen.values[i], g_seen.values[i - 1]);
  EXPECT_DOUBLE_EQ(g_seen.values.back(), 1.0);
  EXPECT_LT(g_seen.values.front(), 0.5);
  for (GuiElement* e : g_seen.elements) EXPECT_EQ(e, val);
  g_seen.elements.clear();

  // Motion without the button held reports nothing.
  size_t before = g_seen.values.size();
  xdotool("mousemove " + std::to_string(left + 5) + " " + std::to_string(y));
  ASSERT_TRUE(mark()) << "the marker's click was not handled";
  EXPECT_EQ(g_seen.values.size(), before);
}

TEST_F(Display, AButtonShowsItsTipWhenHovered) {
  xdotool("mousemove 0 0");  // away from where the button comes: no tip before the hover
  GuiElement* button = gui_create_button("Open", nullptr);
  gui_set_attribute(button, "TIP", "Opens an input video file.");
  GuiElement* dialog = gui_create_dialog(gui_create_hbox(button, nullptr));
  show(dialog, 90, 90);
  EXPECT_STREQ(button->widget->tooltip(), "Opens an input video file.");
  const int px = screen_x(button) + button->w / 2, py = screen_y(button) + button->h / 2;
  // The tip appears near the pointer in the tooltip colour, which nothing there has before.
  uchar r, g, b;
  Fl::get_color(Fl_Tooltip::color(), r, g, b);
  const ScreenPixel tip{r, g, b};
  auto tip_shown = [&] {
    for (const ScreenPixel& p : grab(px - 20, py, 140, 60))
      if (p == tip) return true;
    return false;
  };
  EXPECT_FALSE(tip_shown());
  xdotool("mousemove " + std::to_string(px) + " " + std::to_string(py));
  xdotool("mousemove " + std::to_string(px + 1) + " " + std::to_string(py));
  EXPECT_TRUE(run_until(tip_shown));
}

// A 23 x 23 picture: a 7 x 7 red square in the middle on "BGCOLOR".
GuiElement* red_square(const char* name, const char* colour) {
  unsigned char map[23 * 23] = {0};
  for (int r = 8; r < 15; ++r)
    for (int c = 8; c < 15; ++c) map[r * 23 + c] = 1;
  GuiElement* image = gui_create_image(23, 23, map);
  gui_set_attribute(image, "0", "BGCOLOR");
  gui_set_attribute(image, "1", colour);
  gui_set_handle(name, image);
  return image;
}

TEST_F(Display, BgcolorPixelsShowTheButtonFace) {
  red_square("test_active", "255 0 0");
  red_square("test_inactive", "0 0 255");
  GuiElement* button = gui_create_button("", nullptr);
  gui_set_attribute(button, "IMAGE", "test_active");
  gui_set_attribute(button, "IMINACTIVE", "test_inactive");
  gui_set_attribute(button, "RASTERSIZE", "61x41");  // room for face around the picture
  GuiElement* dialog = gui_create_dialog(gui_create_hbox(button, nullptr));
  show(dialog, 120, 120);
  const int cx = screen_x(button) + button->w / 2;
  const int cy = screen_y(button) + button->h / 2;
  // Centre of the picture, a BGCOLOR pixel of the picture, and the face outside the picture.
  EXPECT_EQ(wait_pixel(cx, cy, {255, 0, 0}), (ScreenPixel{255, 0, 0}));
  ScreenPixel face = pixel(screen_x(button) + 8, cy);
  ScreenPixel background_pixel = pixel(cx - 9, cy - 9);  // inside the 23 x 23, outside the square
  EXPECT_EQ(background_pixel, face);
  EXPECT_NE(face, (ScreenPixel{0, 0, 0}));

  gui_set_attribute(button, "ACTIVE", "NO");
  EXPECT_EQ(wait_pixel(cx, cy, {0, 0, 255}), (ScreenPixel{0, 0, 255}));
  EXPECT_EQ(pixel(cx - 9, cy - 9), pixel(screen_x(button) + 8, cy));
}

}  // namespace
