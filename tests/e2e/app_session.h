// The real program started under the X display and driven as a user would: keys and
// clicks through xdotool, window contents read back from the X server. Every step waits for
// what the program shows (a window mapped, a pull-down open or closed), never for a fixed
// time; a step whose result does not come throws, saying what did not happen.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/patience.h"

// Runs a shell command (ended with all it started after `seconds`) and gives its standard
// output.
std::string shell(const std::string& command, double seconds = 120);
// Polls the condition until it holds; false when it still does not after `seconds`.
bool wait_until(const std::function<bool()>& condition, double seconds = kPatience);
// The file's size in bytes, -1 when there is none.
long file_size(const std::string& path);

class AppSession {
 public:
  // Starts the program in dir and waits for its window (dismissing the box that says that
  // no capture device is there); started() tells whether it came.
  explicit AppSession(const std::string& dir);
  // Ends the program. When the test has failed, first writes to the test's log the
  // program's windows, a screenshot's path and the program's standard output and error.
  ~AppSession();
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  bool started() const { return window_ != 0; }
  pid_t pid() const { return pid_; }
  Window window() const { return window_; }
  std::string title();

  // The program's shown window with exactly this title (other than `other`), waited for; 0
  // if none came.
  Window wait_window(const std::string& title, double seconds = kPatience, Window other = 0);
  // Waits until the window is no longer shown; false if it stays.
  bool wait_gone(Window w, double seconds = kPatience);
  // Focuses the window and types the keys (xdotool key names) into it.
  void press_keys(Window w, const std::string& keys);

  // Opens the pull-down menu with that title and waits until it is shown.
  void open_menu(const char* title);
  // Opens the menu, picks its entry number (1-based, separators not counted) and waits until
  // the pull-down has closed.
  void menu(const char* title, int entry);
  // Answers the file dialog with a file of the program's directory and waits until the
  // dialog has closed.
  void answer_file(const std::string& name);
  // A message box or question with this title answered with Return (its only button, or
  // "Yes"), waited for until it has closed; false if none came.
  bool answer_box(const std::string& title);
  // Picks an item (0-based) of the list dialog with this title and waits until it has closed;
  // false if none came. Without a title: the "Format Selection" list, which must come.
  bool answer_list(const std::string& title, int item);
  void answer_list(int item);
  // The sample video, linked into the program's directory as markers.avi, opened from the
  // menu.
  void open_sample_video();

  // The two views, left first; RGB pixels of a view, bottom row first, width x height from
  // its lower left corner.
  std::vector<Window> views();
  std::vector<unsigned char> view_pixels(Window view, int width, int height);

  // The window-manager close box: WM_DELETE_WINDOW sent to the window (0: the main window).
  void close_box(Window window = 0);
  void signal(int number);
  // Waits for the program to end; false on time-out. exit_code is -1 when it ended by a signal.
  bool wait_exit(double seconds, int* exit_code);

 private:
  std::vector<Window> shown_windows(bool popups);
  Window largest_popup();
  void report_failure();

  std::string dir_;
  Display* display_ = nullptr;
  pid_t pid_ = -1;
  Window window_ = 0;
};

// The main window's close box ends the program, with exit code 0.
void expect_exit_by_close_box(AppSession& app);
