#include "tests/platform/gui/display/display_fixture.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "platform/gui/gui_fltk_widgets.h"

namespace {

std::function<bool()> g_done;
std::chrono::steady_clock::time_point g_deadline;
std::vector<pid_t> g_helpers;  // process groups started by in_background

// Long enough for every step of a test on a starved machine, shorter than the runner's limit.
constexpr double kGiveUpSeconds = 120;

int stop_when_done() {
  if (g_done() || std::chrono::steady_clock::now() > g_deadline) return GUI_CLOSE;
  return GUI_CONTINUE;
}

void give_up(void*) {
  ADD_FAILURE() << "still waiting after " << kGiveUpSeconds << " s: the input the test sent never came";
  gui_request_loop_end();
}

// A connection of the test's own for reading the screen, apart from the toolkit's, so that
// reading never takes events from under the toolkit.
Display* probe_display() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

std::string quoted_title(const std::string& title) { return "'^" + title + "$'"; }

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
  ASSERT_NE(probe_display(), nullptr) << "cannot open the X display";
  gui_controls_open();
  gl_canvas_open();
  Fl::add_timeout(kGiveUpSeconds, give_up);
}

void DisplayGui::TearDown() {
  for (pid_t group : g_helpers) {
    kill(-group, SIGKILL);
    waitpid(group, nullptr, 0);
  }
  g_helpers.clear();
  Fl::remove_timeout(give_up);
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

void DisplayGui::show(GuiElement* dialog, int x, int y) {
  ASSERT_EQ(gui_show_dialog_at(dialog, x, y), GUI_OK);
  Fl_Window* window = dialog->native_dialog->window;
  // The server must have made the window before the probe's own connection asks about it.
  XSync(fl_display, False);
  ASSERT_TRUE(run_until([window] {
    XWindowAttributes a;
    return window->shown() && XGetWindowAttributes(probe_display(), fl_xid(window), &a) &&
           a.map_state == IsViewable && !window->damage();
  })) << "the dialog's window was not mapped";
}

ScreenPixel DisplayGui::wait_pixel(int x, int y, const ScreenPixel& expected) {
  ScreenPixel seen = pixel(x, y);
  run_until([&] { return (seen = pixel(x, y)) == expected; });
  return seen;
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
  Display* d = probe_display();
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
  return pixels;
}

bool DisplayGui::popup_shown() {
  Display* d = probe_display();
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  bool shown = false;
  // A window may go between the listing and the look at it: that error is no test's.
  XSync(d, False);
  XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !shown; i++) {
      XWindowAttributes a;
      shown = XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable;
    }
  }
  if (children) XFree(children);
  XSync(d, False);
  XSetErrorHandler(before);
  return shown;
}

void DisplayGui::xdotool(const std::string& arguments) {
  int status = std::system(("timeout -k 5 " + std::to_string(kPatience) + " xdotool " + arguments).c_str());
  ASSERT_EQ(status, 0) << "xdotool " << arguments;
}

void DisplayGui::in_background(const std::string& command) {
  const std::string limit = std::to_string(kPatience);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // one group, ended as a whole
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // timeout passes it on to the command's group
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execlp("timeout", "timeout", "-k", "5", limit.c_str(), "sh", "-c", command.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0) << "cannot start " << command;
  setpgid(pid, pid);  // also from here, so that the group exists before TearDown can end it
  g_helpers.push_back(pid);
}

std::string DisplayGui::keys_to(const std::string& title, const std::string& keys) {
  return "xdotool search --sync --onlyvisible --name " + quoted_title(title) +
         " windowfocus --sync key --delay 100 " + keys;
}

std::string DisplayGui::keys_to_then_gone(const std::string& title, const std::string& keys) {
  const std::string shown = "xdotool search --onlyvisible --name " + quoted_title(title);
  return "w=$(xdotool search --sync --onlyvisible --name " + quoted_title(title) +
         " | head -1) && [ -n \"$w\" ] && xdotool windowfocus --sync \"$w\" key --delay 100 " + keys +
         " && while " + shown + " | grep -qx \"$w\"; do sleep 0.05; done";
}
