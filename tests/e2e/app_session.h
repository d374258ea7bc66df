// The real program started under the X display and driven as a user would: keys and
// clicks through xdotool, window contents read back from the X server.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Runs a shell command and gives its standard output.
std::string shell(const std::string& command);
void pause_s(double seconds);

// A window with exactly this title (only a shown one when visible_only) other than `other`,
// waited for; 0 if none came.
Window wait_window(const std::string& title, double seconds = 15, bool visible_only = false,
                   Window other = 0);
// Focuses the window and types the keys (xdotool key names) into it.
void press_keys(Window w, const std::string& keys);
// A message box or question of the program answered with Return (its only button, or
// "Yes"); false if none came.
bool answer_box(const std::string& title);
// Picks an item (0-based) of the list dialog with this title; false if none came.
bool answer_list(const std::string& title, int item);

class AppSession {
 public:
  // Starts the program in dir and waits for its window (dismissing the box that says that
  // no capture device is there).
  explicit AppSession(const std::string& dir);
  ~AppSession();

  bool started() const { return window_ != 0; }
  Window window() const { return window_; }
  std::string title();

  // Opens the menu with that title and picks its entry number (1-based, separators not counted).
  void menu(const char* title, int entry);
  // Answers the file dialog that is open with a file of the program's directory, the list
  // dialog with an item (0-based).
  void answer_file(const std::string& name);
  void answer_list(int item);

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
  Display* display_ = nullptr;
  pid_t pid_ = -1;
  Window window_ = 0;
};
