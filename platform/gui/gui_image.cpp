// Indexed images drawn through their palette attributes "0" ... "255".
#include "platform/gui/gui_image.h"

#include <cctype>
#include <cstdlib>
#include <string>

// Turns palette-indexed pixels into RGB bytes. The 256 palette entries are read from the image's
// own attributes through the colour parser, then each pixel's index is replaced by three bytes.
// The parser writes the caller's colour only once all three numbers and the end of the text have
// passed, so a failed parse leaves it unchanged.
bool gui_parse_color(const char* text, GuiRgb* color) {
  if (!text) return false;
  int parts[3];
  const char* p = text;
  for (int& part : parts) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);  // base 10: "074" is seventy-four
    if (v < 0 || v > 255) return false;
    part = static_cast<int>(v);
    p = end;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p) return false;
  color->r = static_cast<unsigned char>(parts[0]);
  color->g = static_cast<unsigned char>(parts[1]);
  color->b = static_cast<unsigned char>(parts[2]);
  return true;
}

std::vector<unsigned char> gui_image_rgb(GuiElement* image, GuiRgb background) {
  std::vector<unsigned char> rgb;
  if (!image || image->cls != GuiClass::Image) return rgb;
  GuiRgb own_background;
  if (gui_parse_color(gui_own_attribute(image, "BGCOLOR"), &own_background))
    background = own_background;
  // One entry for each value an unsigned char can hold, so no pixel index can run past the table.
  GuiRgb palette[256];
  for (int i = 0; i < 256; ++i) {
    const char* entry = gui_own_attribute(image, std::to_string(i).c_str());
    if (gui_value_is(entry, "BGCOLOR")) {
      palette[i] = background;
    } else if (!gui_parse_color(entry, &palette[i])) {
      palette[i] = GuiRgb{};
    }
  }
  rgb.reserve(image->pixels.size() * 3);
  for (unsigned char index : image->pixels) {
    rgb.push_back(palette[index].r);
    rgb.push_back(palette[index].g);
    rgb.push_back(palette[index].b);
  }
  return rgb;
}
