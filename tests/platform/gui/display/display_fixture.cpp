#include "tests/platform/gui/display/display_fixture.h"

#include <FL/Fl_Window.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "platform/gui/gui_fltk_widgets.h"

namespace {

std::function<bool()> g_done;
std::chrono::steady_clock::time_point g_deadline;

int stop_when_done() {
  if (g_done() || std::chrono::steady_clock::now() > g_deadline) return GUI_CLOSE;
  return GUI_CONTINUE;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ScreenPixel& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

void DisplayGui::SetUp() {
  // These tests need the X display; without one they fail, they never skip.
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: run under xvfb-run";
  // On a loaded machine the connection has now and then been refused for a moment: try for a
  // while before giving up.
  int opened = gui_open();
  for (int tries = 0; tries < 100 && opened != GUI_OK; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    opened = gui_open();
  }
  ASSERT_EQ(opened, GUI_OK) << "cannot open the X display";
  gui_controls_open();
  gl_canvas_open();
}

void DisplayGui::TearDown() {
  gui_controls_close();
  gui_close();
}

bool DisplayGui::run_until(const std::function<bool()>& done, double seconds) {
  g_done = done;
  g_deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
  GuiIdleCallback before = gui_register_callback(GUI_IDLE_NAME, stop_when_done);
  gui_main_loop();
  if (before) {
    gui_register_callback(GUI_IDLE_NAME, before);
  } else {
    gui_register_callback(GUI_IDLE_NAME, nullptr);
  }
  return done();
}

void DisplayGui::pump(double seconds) {
  run_until([] { return false; }, seconds);
}

void DisplayGui::show(GuiElement* dialog, int x, int y) {
  ASSERT_EQ(gui_show_dialog_at(dialog, x, y), GUI_OK);
  Fl_Window* window = dialog->native_dialog->window;
  ASSERT_TRUE(run_until([window] { return window->visible() != 0; }, 5.0));
  pump(0.3);  // let the first exposures draw
}

int DisplayGui::screen_x(GuiElement* e) {
  return gui_dialog_of(e)->native_dialog->window->x() + e->x;
}

int DisplayGui::screen_y(GuiElement* e) {
  return gui_dialog_of(e)->native_dialog->window->y() + e->y;
}

ScreenPixel DisplayGui::pixel(int x, int y) {
  std::vector<ScreenPixel> one = grab(x, y, 1, 1);
  return one.empty() ? ScreenPixel{-1, -1, -1} : one[0];
}

std::vector<ScreenPixel> DisplayGui::grab(int x, int y, int w, int h) {
  std::vector<ScreenPixel> pixels;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return pixels;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image) {
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) {
        unsigned long v = XGetPixel(image, col, row);
        pixels.push_back(ScreenPixel{static_cast<int>((v >> 16) & 0xff),
                                     static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)});
      }
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return pixels;
}

void DisplayGui::xdotool(const std::string& arguments) {
  int status = std::system(("xdotool " + arguments).c_str());
  ASSERT_EQ(status, 0) << "xdotool " << arguments;
}

void DisplayGui::in_background(const std::string& command) {
  std::system(("(" + command + ") >/dev/null 2>&1 &").c_str());
}
