// Inside the GUI layer: turning an indexed image into RGB pixels for drawing.
#pragma once

#include "platform/gui/gui_element.h"

#include <vector>

struct GuiRgb {
  unsigned char r = 0, g = 0, b = 0;
};

// "R G B" in decimal (leading zeros are still decimal); false when it is not three numbers
// from 0 to 255.
bool gui_parse_color(const char* text, GuiRgb* color);

// The RGB pixels of an image, row 0 first. An entry "BGCOLOR" takes the image's own "BGCOLOR"
// colour when it has one, else background (the face of the control it lies on). Entries that
// are missing or not a colour draw black.
std::vector<unsigned char> gui_image_rgb(GuiElement* image, GuiRgb background);
