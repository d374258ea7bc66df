// Inside the GUI layer: sizes and places of the elements in a dialog. Boxes place their
// children with a gap and a margin (pixels), align them across, and share the free space among
// the children that expand; user sizes come as "RASTERSIZE" (pixels) or "SIZE" (a quarter of
// the average character width by an eighth of the character height).
#pragma once

#include "platform/gui/gui_element.h"

struct GuiMetrics {
  int char_width = 7;
  int char_height = 16;
  int frame_border = 2;
  // The natural size of a control from its text, picture or kind, in pixels.
  void (*leaf_size)(GuiElement* element, const GuiMetrics& metrics, int* w, int* h) = nullptr;
};

// "WxH"; a missing part is -1. False when neither part is a number.
bool gui_parse_size(const char* text, int* w, int* h);
// The element's user size in pixels (-1 for a part it does not set).
void gui_user_size(GuiElement* element, const GuiMetrics& metrics, int* w, int* h);

// Bottom up: natural sizes and whether each element expands.
void gui_layout_measure(GuiElement* element, const GuiMetrics& metrics);
// Top down: the element and its children get their places inside the given rectangle.
void gui_layout_place(GuiElement* element, const GuiMetrics& metrics, int x, int y, int w, int h);
