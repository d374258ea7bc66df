// Tests on the real X display: the layer opened for real, the loop run until what a test
// needs has happened, pointer and keys driven with xdotool, pixels read back from the screen.
#pragma once

#include "platform/gui/gui.h"
#include "platform/gui/gui_element.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/patience.h"

struct ScreenPixel {
  int r, g, b;
  bool operator==(const ScreenPixel& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const ScreenPixel& o) const { return !(*this == o); }
};

class DisplayGui : public ::testing::Test {
 protected:
  // Opens the layer; a dialog or loop that still waits for input after a minute is given up
  // (the test fails saying so) instead of waiting out the test runner's time-out.
  void SetUp() override;
  // Ends every helper the test started in the background, then closes the layer.
  void TearDown() override;

  // Runs the main loop until done() holds or `seconds` have passed; returns done().
  bool run_until(const std::function<bool()>& done, double seconds = kPatience);
  // Shows the dialog at (x, y) and waits until its window is mapped on the screen.
  void show(GuiElement* dialog, int x, int y);
  // Runs the main loop until the screen pixel is the expected one; gives the last one read.
  ScreenPixel wait_pixel(int x, int y, const ScreenPixel& expected);

 public:
  // Screen position of an element's top left corner.
  static int screen_x(GuiElement* e);
  static int screen_y(GuiElement* e);
  static ScreenPixel pixel(int x, int y);
  // The pixels of a screen rectangle, row by row.
  static std::vector<ScreenPixel> grab(int x, int y, int w, int h);
  // Whether a pop-up (a pull-down menu, a tip) is on the screen: a mapped window that the
  // window manager does not place.
  static bool popup_shown();
  // Runs xdotool with the arguments (for at most kPatience); fails the test when it fails.
  static void xdotool(const std::string& arguments);
  // Runs a shell command in the background (for dialogs that wait in their own loop), for
  // at most kPatience; the test's TearDown ends it and all it started.
  static void in_background(const std::string& command);
  // Shell commands for in_background. keys_to waits for the shown window with exactly this
  // title, focuses it and presses the keys (xdotool key names); nothing is pressed when no
  // such window comes. keys_to_then_gone then also waits until that window has gone, so
  // that what follows it reaches the next window.
  static std::string keys_to(const std::string& title, const std::string& keys);
  static std::string keys_to_then_gone(const std::string& title, const std::string& keys);
};

std::ostream& operator<<(std::ostream& out, const ScreenPixel& p);
