// Tests on the real X display: the layer opened for real, the loop pumped for a while,
// pointer and keys driven with xdotool, pixels read back from the screen.
#pragma once

#include "platform/gui/gui.h"
#include "platform/gui/gui_element.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct ScreenPixel {
  int r, g, b;
  bool operator==(const ScreenPixel& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const ScreenPixel& o) const { return !(*this == o); }
};

class DisplayGui : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the main loop until done() holds or a safety limit of seconds has passed; returns done().
  bool run_until(const std::function<bool()>& done, double seconds = 10.0);
  // Runs the main loop for the given time.
  void pump(double seconds);
  // Shows the dialog at (x, y) and waits until its window is on the screen.
  void show(GuiElement* dialog, int x, int y);


 public:
  // Screen position of an element's top left corner.
  static int screen_x(GuiElement* e);
  static int screen_y(GuiElement* e);
  static ScreenPixel pixel(int x, int y);
  // The pixels of a screen rectangle, row by row.
  static std::vector<ScreenPixel> grab(int x, int y, int w, int h);
  // Runs xdotool with the arguments; fails the test when it fails.
  static void xdotool(const std::string& arguments);
  // Runs a shell command in the background (for dialogs that wait in their own loop).
  static void in_background(const std::string& command);
};

std::ostream& operator<<(std::ostream& out, const ScreenPixel& p);
