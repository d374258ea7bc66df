// The test framework before X11, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "tests/e2e/app_session.h"

#include "tests/command_output.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

namespace {

// The menu bar's first title ("File"), from the window's top left corner; the others are
// reached from it with the Right key, as a user does, so their places need not be known.
constexpr const char* kFirstMenuTitle = "20 12";
// In the order of the menu bar, since open_menu presses Right once for each title after the first:
// "Process", at index 2, takes two presses.
const char* const kMenuTitles[] = {"File", "Capture", "Process", "Help"};

// The gap between two looks of wait_until, so a change is noticed about 50 ms late at worst, plus
// the time the look itself takes.
void poll_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Windows come and go while they are looked at: an error about one that has just gone is
// no error of the test's.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The process id a window states in _NET_WM_PID, or -1 when it has none or has just gone.
long window_pid(Display* d, Window w) {
  static const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  // Xlib hands over format 32 data as an array of long, even where long has 64 bits, so the value
  // is read through unsigned long and not a 32-bit type.
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && count == 1 && format == 32)
    pid = long(*reinterpret_cast<unsigned long*>(data));
  // Xlib may have allocated data even when the checks above turned the property down.
  if (data) XFree(data);
  return pid;
}

std::string window_title(Display* d, Window w) {
  XTextProperty text = {};
  std::string title;
  if (XGetWMName(d, w, &text) && text.value != nullptr)
    title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
  if (text.value) XFree(text.value);
  return title;
}

struct TopWindow {
  Window id;
  XWindowAttributes attributes;
};

// The root's direct children with their attributes as they were when listed. A window that goes
// between the two queries is left out. The lookups by title and pid build on this list, so the
// program's windows must not be reparented into a window manager's frames.
std::vector<TopWindow> top_windows(Display* d) {
  std::vector<TopWindow> out;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; i++) {
      TopWindow t{children[i], {}};
      if (XGetWindowAttributes(d, children[i], &t.attributes)) out.push_back(t);
    }
  }
  if (children) XFree(children);
  return out;
}

// For shell arguments that hold no single quote themselves, as one would end the quoting early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string shell(const std::string& command, double seconds) { return command_output(command, seconds); }

// The condition is tested before the clock, so it gets one look even with seconds at 0, which the
// constructor relies on. The deadline does not interrupt a condition that is running.
bool wait_until(const std::function<bool()>& condition, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    poll_pause();
  }
}

// Since -1 is below any real size, a test that waits for a file to grow past a limit can poll
// before the file exists.
long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

AppSession::AppSession(const std::string& dir) : dir_(dir) {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return;
  // Xlib's default handler ends the process on an error such as a window that has gone. The
  // handler holds for the whole test process and must be in place before the first window is
  // looked at.
  XSetErrorHandler(ignore_x_error);
  pid_ = fork();
  // The child either becomes the program or leaves through _exit, which skips the exit handlers
  // and the unwritten output it copied from the test. If it leaves, no window comes and started()
  // is false.
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test killed on its time-out takes the program along
    // The program's file dialog starts in its current directory, so answer_file can type a bare
    // file name.
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::string out = dir + "/talmora.out";
    std::string err = dir + "/talmora.err";
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(127);
    execl(TALMORA_PROGRAM, TALMORA_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return;
  // Without a camera the program says so before its window opens; with one the window opens
  // at once.
  Window error_box = 0, main = 0;
  // Each title gets a single look per round (seconds 0). Waiting the full time for the error box
  // would hold up every start that has a camera.
  wait_until([&] {
    error_box = wait_window("Error!", 0);
    main = wait_window("Talmora", 0);
    return error_box != 0 || main != 0;
  });
  if (error_box != 0) {
    press_keys(error_box, "Return");
    if (wait_gone(error_box)) main = wait_window("Talmora");
  }
  window_ = main;
}

// The order matters: the windows are reported while the program still shows them, and its output
// files are read once it has ended and writes no more. An exception thrown by a step is still
// unwinding here and not yet recorded as a test failure, hence the second check.
AppSession::~AppSession() {
  const bool failed = ::testing::Test::HasFailure() || std::uncaught_exceptions() > 0;
  if (failed && display_ != nullptr) report_failure();
  // After wait_exit has reaped the program pid_ is -1, which kill would take as every process it
  // may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (failed) {
    for (const char* name : {"talmora.out", "talmora.err"})
      std::fprintf(stderr, "== the program's %s:\n%s\n", name, shell("cat " + quoted(dir_ + "/" + name)).c_str());
  }
  if (display_ != nullptr) XCloseDisplay(display_);
}

// Lists the visible top-level windows of all processes, so one that covers the program shows up
// too. The screenshot is printed as text and can be restored from the log alone.
void AppSession::report_failure() {
  std::fprintf(stderr, "== windows on the screen when the test failed (program pid %d):\n", int(pid_));
  for (const TopWindow& t : top_windows(display_)) {
    if (t.attributes.map_state != IsViewable) continue;
    std::fprintf(stderr, "  0x%lx \"%s\" %dx%d+%d+%d pid %ld%s\n", t.id, window_title(display_, t.id).c_str(),
                 t.attributes.width, t.attributes.height, t.attributes.x, t.attributes.y,
                 window_pid(display_, t.id), t.attributes.override_redirect ? " pop-up" : "");
  }
  const std::string screen = dir_ + "/screen.png";
  shell("import -window root " + quoted(screen), kPatience);
  std::fprintf(stderr, "== the screen, saved as %s (PNG, base64):\n%s\n", screen.c_str(),
               shell("base64 -w 160 " + quoted(screen)).c_str());
}

// Override-redirect windows are the pull-down menus, the rest are the main window and its dialogs;
// popups picks which kind to give.
std::vector<Window> AppSession::shown_windows(bool popups) {
  std::vector<Window> out;
  for (const TopWindow& t : top_windows(display_))
    if (t.attributes.map_state == IsViewable && bool(t.attributes.override_redirect) == popups &&
        window_pid(display_, t.id) == long(pid_))
      out.push_back(t.id);
  return out;
}

// 0 means that no pull-down is open, which open_menu and menu wait on. The area is computed as
// long: 200 x 150 = 30000 wins over 300 x 20 = 6000.
Window AppSession::largest_popup() {
  Window largest = 0;
  long area = 0;
  for (Window w : shown_windows(true)) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, w, &a) && long(a.width) * a.height > area) {
      area = long(a.width) * a.height;
      largest = w;
    }
  }
  return largest;
}

std::string AppSession::title() { return window_title(display_, window_); }

// The windows are listed anew on each round, so one that opens or gets its title late is still
// found.
Window AppSession::wait_window(const std::string& title, double seconds, Window other) {
  Window found = 0;
  wait_until(
      [&] {
        for (Window w : shown_windows(false))
          if (w != other && window_title(display_, w) == title) {
            found = w;
            return true;
          }
        return false;
      },
      seconds);
  return found;
}

// A destroyed window counts as gone just as an unmapped one does, because the attribute query then
// fails.
bool AppSession::wait_gone(Window w, double seconds) {
  return wait_until(
      [&] {
        XWindowAttributes a;
        return !XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable;
      },
      seconds);
}

// The keys stay unquoted so that the shell splits "Down Down Return" into three keys.
void AppSession::press_keys(Window w, const std::string& keys) {
  shell("xdotool windowfocus --sync " + std::to_string(w) + " key --delay 60 " + keys, kPatience);
}

void AppSession::open_menu(const char* title) {
  const auto* found = std::find_if(std::begin(kMenuTitles), std::end(kMenuTitles),
                                   [&](const char* t) { return std::strcmp(t, title) == 0; });
  if (found == std::end(kMenuTitles)) throw std::invalid_argument(std::string("no menu titled ") + title);
  // A menu left open would be mistaken for the one that the click below should open.
  if (largest_popup() != 0) throw std::runtime_error("a pull-down menu is open already");
  shell("xdotool mousemove --window " + std::to_string(window_) + " " + kFirstMenuTitle + " click 1", kPatience);
  Window popup = 0;
  if (!wait_until([&] { return (popup = largest_popup()) != 0; }))
    throw std::runtime_error("the File menu did not open on a click on its title");
  // Each menu must be seen open before the next Right is sent. For "File" the loop does not run.
  for (const char* const* t = std::begin(kMenuTitles) + 1; t <= found; t++) {
    XWindowAttributes before;
    XGetWindowAttributes(display_, popup, &before);
    shell("xdotool key Right", kPatience);
    // The next menu is told from the last by its place further right. While none is shown popup is
    // 0 and the polling goes on.
    if (!wait_until([&] {
          XWindowAttributes now;
          popup = largest_popup();
          return popup != 0 && XGetWindowAttributes(display_, popup, &now) && now.x > before.x;
        }))
      throw std::runtime_error(std::string("the ") + *t + " menu did not open on the Right key");
  }
}

void AppSession::menu(const char* title, int entry) {
  open_menu(title);
  std::string keys;
  // The first Down lands on entry 1, so entry 3 takes three.
  for (int i = 0; i < entry; i++) keys += "Down ";
  shell("xdotool key --delay 60 " + keys + "Return", kPatience);
  if (!wait_until([&] { return largest_popup() == 0; }))
    throw std::runtime_error(std::string("the ") + title + " menu stayed open after its entry " +
                             std::to_string(entry) + " was picked");
}

void AppSession::answer_file(const std::string& name) {
  // The title is "Open" for the save entries of the File menu as well.
  const Window chooser = wait_window("Open");
  if (chooser == 0) throw std::runtime_error("no file dialog titled Open came");
  // The chooser's name field starts with the current directory, the program's own.
  // (xdotool's "type" takes every word after it as text: Return is a command of its own.)
  shell("xdotool windowfocus --sync " + std::to_string(chooser) + " key End type --delay 20 " + quoted(name),
        kPatience);
  press_keys(chooser, "Return");
  if (!wait_gone(chooser)) throw std::runtime_error("the file dialog stayed open after " + name + " and Return");
}

bool AppSession::answer_box(const std::string& title) {
  const Window box = wait_window(title);
  if (box == 0) return false;
  press_keys(box, "Return");
  if (!wait_gone(box)) throw std::runtime_error("the box titled " + title + " stayed open after Return");
  return true;
}

bool AppSession::answer_list(const std::string& title, int item) {
  const Window list = wait_window(title);
  if (list == 0) return false;
  std::string keys;
  // The list opens with item 0 selected, so item 2 takes two Downs and item 0 just Return, unlike
  // menu, which counts from 1.
  for (int i = 0; i < item; i++) keys += "Down ";
  press_keys(list, keys + "Return");
  if (!wait_gone(list)) throw std::runtime_error("the list titled " + title + " stayed open after Return");
  return true;
}

void AppSession::answer_list(int item) {
  if (!answer_list("Format Selection", item)) throw std::runtime_error("no list titled Format Selection came");
}

void AppSession::open_sample_video() {
  // The link must be there before the dialog is answered; -f lets a second call replace it.
  shell("ln -sf " + quoted(TALMORA_SAMPLE_VIDEO) + " " + quoted(dir_ + "/markers.avi"));
  menu("Capture", 1);  // "Open Input Video File..."
  answer_file("markers.avi");
}

std::vector<Window> AppSession::views() {
  // The canvases are the child windows that hold a whole 320 x 240 frame.
  std::vector<std::pair<int, Window>> found;
  // Walks the whole window tree below the main window, going on into children that are too small
  // or hidden themselves.
  std::vector<Window> pending = {window_};
  while (!pending.empty()) {
    Window w = pending.back();
    pending.pop_back();
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &count)) continue;
    for (unsigned i = 0; i < count; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.width >= 320 && a.height >= 240 &&
          a.map_state == IsViewable) {
        int x, y;
        Window child;
        // A child's own x is relative to its parent, so canvases in different parents compare only
        // after translation to the main window.
        XTranslateCoordinates(display_, children[i], window_, 0, 0, &x, &y, &child);
        found.emplace_back(x, children[i]);
      }
      pending.push_back(children[i]);
    }
    if (children) XFree(children);
  }
  std::sort(found.begin(), found.end());
  std::vector<Window> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

// X counts rows from the top: in a view 400 high, a height of 240 reads rows 160 to 399 and gives
// row 399 first. The result is empty when the view has gone or is smaller than asked, so polling
// callers try again.
std::vector<unsigned char> AppSession::view_pixels(Window view, int width, int height) {
  XWindowAttributes a;
  std::vector<unsigned char> rgb;
  if (!XGetWindowAttributes(display_, view, &a)) return rgb;
  XImage* image = XGetImage(display_, view, 0, a.height - height, unsigned(width), unsigned(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return rgb;
  for (int y = height - 1; y >= 0; y--)
    for (int x = 0; x < width; x++) {
      // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xFF8000 gives 255,
      // 128, 0.
      unsigned long p = XGetPixel(image, x, y);
      rgb.insert(rgb.end(), {static_cast<unsigned char>((p >> 16) & 0xFF),
                             static_cast<unsigned char>((p >> 8) & 0xFF),
                             static_cast<unsigned char>(p & 0xFF)});
    }
  XDestroyImage(image);
  return rgb;
}

// Only asks the program to close, as a window manager would; the program decides what follows.
void AppSession::close_box(Window window) {
  if (window == 0) window = window_;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  // Xlib buffers requests, and wait_exit makes no X call that would send them, so without this the
  // message might never leave.
  XFlush(display_);
}

void AppSession::signal(int number) { kill(pid_, number); }

bool AppSession::wait_exit(double seconds, int* exit_code) {
  if (pid_ <= 0) return false;
  return wait_until(
      [&] {
        int status = 0;
        // WNOHANG keeps waitpid from blocking past the deadline; it returns 0 while the program
        // runs. On a time-out exit_code is left as the caller set it.
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The program can be reaped only once, and its id may then go to another process, so the
        // destructor must not use it again.
        pid_ = -1;
        return true;
      },
      seconds);
}

void expect_exit_by_close_box(AppSession& app) {
  app.close_box();
  int code = -2;
  ASSERT_TRUE(app.wait_exit(kPatience, &code)) << "the close box did not end the program";
  EXPECT_EQ(code, 0);
}
