#include "tests/e2e/app_session.h"

#include "tests/command_output.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

void pause_ms(int ms) { pause_s(ms / 1000.0); }

// Where the menu bar draws each title, from the window's left edge, in the default font.
int menu_title_x(const char* title) {
  if (std::strcmp(title, "File") == 0) return 20;
  if (std::strcmp(title, "Capture") == 0) return 78;
  if (std::strcmp(title, "Process") == 0) return 150;
  return 209;  // "Help"
}
constexpr int kMenuBarY = 12;

std::string window_name(Window w) {
  return command_output("xdotool getwindowname " + std::to_string(w) + " | tr -d '\\n'");
}

}  // namespace

std::string shell(const std::string& command) { return command_output(command); }

void pause_s(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

Window wait_window(const std::string& title, double seconds, bool visible_only, Window other) {
  const std::string search = visible_only ? "xdotool search --onlyvisible --name '^" : "xdotool search --name '^";
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    std::istringstream ids(shell(search + title + "$' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
      Window w = Window(std::strtoul(id.c_str(), nullptr, 10));
      if (w != 0 && w != other) return w;
    }
    pause_ms(100);
  } while (std::chrono::steady_clock::now() < until);
  return 0;
}

void press_keys(Window w, const std::string& keys) {
  shell("xdotool windowfocus --sync " + std::to_string(w) + " key --delay 60 " + keys);
  pause_ms(300);
}

bool answer_box(const std::string& title) {
  Window box = wait_window(title, 15, true);
  if (box == 0) return false;
  press_keys(box, "Return");
  return true;
}

bool answer_list(const std::string& title, int item) {
  Window list = wait_window(title);
  if (list == 0) return false;
  std::string keys;
  for (int i = 0; i < item; i++) keys += "Down ";
  press_keys(list, keys + "Return");
  return true;
}

AppSession::AppSession(const std::string& dir) {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return;
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::string out = dir + "/talmora.out";
    std::string err = dir + "/talmora.err";
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(127);
    execl(TALMORA_PROGRAM, TALMORA_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without a camera the program says so before its window opens; with one the window opens
  // at once.
  Window first = wait_window("(Error!|Talmora)", 10);
  if (first != 0 && window_name(first) == "Error!") {
    press_keys(first, "Return");
    first = wait_window("Talmora", 10);
  }
  window_ = first;
  pause_ms(500);  // the first exposures
}

AppSession::~AppSession() {
  if (pid_ > 0) {
    int code;
    if (!wait_exit(0, &code)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::string AppSession::title() {
  return window_name(window_);
}

void AppSession::menu(const char* title, int entry) {
  shell("xdotool mousemove --window " + std::to_string(window_) + " " +
        std::to_string(menu_title_x(title)) + " " + std::to_string(kMenuBarY) + " click 1");
  pause_ms(600);  // the pull-down opens
  std::string keys;
  for (int i = 0; i < entry; i++) keys += "Down ";
  shell("xdotool key --delay 60 " + keys + "Return");
  pause_ms(300);
}

void AppSession::answer_file(const std::string& name) {
  Window chooser = wait_window("Open", 10);
  if (chooser == 0) throw std::runtime_error("no file dialog");
  pause_ms(300);
  // The chooser's name field starts with the current directory, the program's own.
  shell("xdotool windowfocus --sync " + std::to_string(chooser) + " key End type --delay 20 '" +
        name + "'");
  press_keys(chooser, "Return");
}

void AppSession::answer_list(int item) {
  if (!::answer_list("Format Selection", item)) throw std::runtime_error("no list dialog");
}

std::vector<Window> AppSession::views() {
  // The canvases are the child windows that hold a whole 320 x 240 frame.
  std::vector<std::pair<int, Window>> found;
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

std::vector<unsigned char> AppSession::view_pixels(Window view, int width, int height) {
  XWindowAttributes a;
  XGetWindowAttributes(display_, view, &a);
  XImage* image = XGetImage(display_, view, 0, a.height - height, unsigned(width), unsigned(height),
                            AllPlanes, ZPixmap);
  std::vector<unsigned char> rgb;
  if (image == nullptr) return rgb;
  for (int y = height - 1; y >= 0; y--)
    for (int x = 0; x < width; x++) {
      unsigned long p = XGetPixel(image, x, y);
      rgb.insert(rgb.end(), {static_cast<unsigned char>((p >> 16) & 0xFF),
                             static_cast<unsigned char>((p >> 8) & 0xFF),
                             static_cast<unsigned char>(p & 0xFF)});
    }
  XDestroyImage(image);
  return rgb;
}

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
  XFlush(display_);
}

void AppSession::signal(int number) { kill(pid_, number); }

bool AppSession::wait_exit(double seconds, int* exit_code) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    pause_ms(50);
  }
}
