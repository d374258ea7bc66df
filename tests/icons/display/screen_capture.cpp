/*
 * Reads a dialog's window back from the X server as 8-bit colours and looks for a toolbar picture
 * in it. The capture and the expected picture are both stored row by row from the top, so picture
 * index i stands for column i % 23 of row i / 23. Any step that fails leaves an empty result, and
 * an empty capture or picture gives no placement.
 */
#include "tests/icons/display/screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {

constexpr int kSide = 23;

// Shifts the field under the mask down to bit 0 and scales it to 0..255. With mask 0xF800 the
// shift is 11 and max is 31, so a field of 16 gives 16 * 255 / 31 = 131. A zero mask must return
// early, as the shift loop would never end on it.
int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

// Base 10 is given explicitly, so "074" reads as 74 and not as octal 60. Fewer than three numbers,
// or one outside 0..255, gives no colour.
std::optional<Rgb> parse_decimal_colour(const char* text) {
  Rgb c;
  int* parts[3] = {&c.r, &c.g, &c.b};
  const char* p = text;
  for (int* part : parts) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p || v < 0 || v > 255) return std::nullopt;
    *part = static_cast<int>(v);
    p = end;
  }
  return c;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Capture capture_dialog(GuiElement* dialog) {
  Capture shot;
  const char* wid = gui_get_attribute(dialog, "WID");
  if (!wid) return shot;
  // The attribute's pointer value is itself the window id, not the address of a text.
  const Window window = static_cast<Window>(reinterpret_cast<std::uintptr_t>(wid));
  Display* display = XOpenDisplay(nullptr);
  if (!display) return shot;
  XRaiseWindow(display, window);
  XSync(display, False);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes)) {
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (image) {
      shot.width = attributes.width;
      shot.height = attributes.height;
      shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
      for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
          const unsigned long v = XGetPixel(image, x, y);
          shot.pixels[static_cast<size_t>(y) * shot.width + x] =
              Rgb{channel(v, image->red_mask), channel(v, image->green_mask),
                  channel(v, image->blue_mask)};
        }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  return shot;
}

std::vector<std::optional<Rgb>> expected_picture(const char* image_name) {
  GuiElement* image = gui_get_handle(image_name);
  const unsigned char* pixels = gui_image_pixels(image);
  std::vector<std::optional<Rgb>> picture;
  if (!pixels) return picture;
  for (int i = 0; i < kSide * kSide; ++i) {
    const char* entry = gui_get_attribute(image, std::to_string(pixels[i]).c_str());
    if (entry && std::strcmp(entry, "BGCOLOR") == 0) {
      picture.emplace_back(std::nullopt);
    } else {
      // An entry that is no colour can never match: the picture is then not found.
      std::optional<Rgb> colour = entry ? parse_decimal_colour(entry) : std::nullopt;
      picture.emplace_back(colour ? colour : std::optional<Rgb>(Rgb{-1, -1, -1}));
    }
  }
  return picture;
}

std::vector<Placement> find_picture(const Capture& shot,
                                    const std::vector<std::optional<Rgb>>& picture) {
  std::vector<Placement> found;
  if (picture.size() != static_cast<size_t>(kSide * kSide)) return found;
  for (int y = 0; y + kSide <= shot.height; ++y)
    for (int x = 0; x + kSide <= shot.width; ++x) {
      bool match = true;
      // Empty entries match any colour, and the first differing pixel ends the comparison at this
      // place.
      for (int i = 0; match && i < kSide * kSide; ++i)
        if (picture[i] && shot.at(x + i % kSide, y + i / kSide) != *picture[i]) match = false;
      if (match) found.push_back({x, y});
    }
  return found;
}
