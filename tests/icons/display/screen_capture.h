// Reading a shown dialog's pixels back from the X display, and finding a toolbar picture
// among them.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/gui.h"

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

struct Capture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The dialog's window as it is on the screen now (raised first, so that no other window
// covers it); empty when it cannot be read.
Capture capture_dialog(GuiElement* dialog);

// What a registered image must look like on the screen: the colour of each pixel's palette
// entry, or nothing for the "BGCOLOR" pixels, which take the colour of the face below.
// Colour texts are read as decimal numbers here, leading zeros included.
std::vector<std::optional<Rgb>> expected_picture(const char* image_name);

struct Placement {
  int x, y;
};
// Every place where the picture's colour pixels all match.
std::vector<Placement> find_picture(const Capture& shot,
                                    const std::vector<std::optional<Rgb>>& picture);
