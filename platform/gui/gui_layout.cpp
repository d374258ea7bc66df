// The layer's own layout: natural sizes bottom up, places top down.
#include "platform/gui/gui_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Sizes a tree of elements in two passes. Measuring visits children first and stores a natural
// size and expand flags in each element. Placing starts from a given rectangle and divides it
// among the children by those stored values, so it needs a measured tree. Both passes read gaps
// and margins through the same helpers, which keeps their sums in agreement.
bool is_box(const GuiElement* e) { return e->cls == GuiClass::HBox || e->cls == GuiClass::VBox; }

bool is_container(const GuiElement* e) {
  return is_box(e) || e->cls == GuiClass::Frame || e->cls == GuiClass::Dialog;
}

// Layout settings are the element's own: a margin or gap of the status box must not reach the
// box inside its frame.
int own_int(const GuiElement* e, const char* name) {
  // Text that is not a number reads as 0 and a negative number is raised to 0, so callers can
  // subtract the result unchecked.
  const char* v = gui_own_attribute(e, name);
  return v ? std::max(0, std::atoi(v)) : 0;
}

void own_pair(const GuiElement* e, const char* name, int* a, int* b) {
  *a = *b = 0;
  // A part missing from the text comes back as -1 and is raised to 0: "10x" gives 10 and 0.
  int pa, pb;
  if (gui_parse_size(gui_own_attribute(e, name), &pa, &pb)) {
    *a = std::max(0, pa);
    *b = std::max(0, pb);
  }
}

// "EXPAND" as the element sets it: -1 when it does not.
void own_expand(const GuiElement* e, int* h, int* v) {
  *h = *v = -1;
  const char* x = gui_own_attribute(e, "EXPAND");
  if (!x) return;
  *h = gui_value_is(x, "YES") || gui_value_is(x, "HORIZONTAL");
  *v = gui_value_is(x, "YES") || gui_value_is(x, "VERTICAL");
}

// Box code passes across for the size along the box and !across for the size over it, so one loop
// serves both directions.
int size_arg(bool horizontal, const GuiElement* e) { return horizontal ? e->natural_w : e->natural_h; }

}  // namespace

bool gui_parse_size(const char* text, int* w, int* h) {
  *w = *h = -1;
  if (!text) return false;
  const char* x = std::strpbrk(text, "xX");
  char* end = nullptr;
  // A leading x means there is no width: "x20" gives -1 and 20. Without any x the whole text is
  // the width, so "100" gives 100 and -1.
  if (x != text) {
    long a = std::strtol(text, &end, 10);
    if (end != text) *w = static_cast<int>(a);
  }
  if (x && x[1]) {
    long b = std::strtol(x + 1, &end, 10);
    if (end != x + 1) *h = static_cast<int>(b);
  }
  return *w >= 0 || *h >= 0;
}

void gui_user_size(GuiElement* e, const GuiMetrics& m, int* w, int* h) {
  // A usable "RASTERSIZE" wins as a whole: "100x" leaves the height at -1 even when "SIZE" has
  // one.
  if (gui_parse_size(gui_own_attribute(e, "RASTERSIZE"), w, h)) return;
  const char* size = gui_own_attribute(e, "SIZE");
  if (!size && e->cls == GuiClass::Valuator) size = gui_get_attribute(e, "SIZE");
  if (gui_parse_size(size, w, h)) {
    // Multiplying before dividing keeps the fraction until the end: with a character width of 7, 3
    // units give 21 / 4 = 5 pixels.
    if (*w >= 0) *w = *w * m.char_width / 4;
    if (*h >= 0) *h = *h * m.char_height / 8;
  }
}

void gui_layout_measure(GuiElement* e, const GuiMetrics& m) {
  // Children come first because a container's size and expand flags are built from theirs.
  for (GuiElement* c : e->children) gui_layout_measure(c, m);
  int w = 0, h = 0;
  bool eh = false, ev = false;
  switch (e->cls) {
    case GuiClass::HBox:
    case GuiClass::VBox: {
      const bool across = e->cls == GuiClass::HBox;
      int gap = own_int(e, "GAP"), mx, my;
      own_pair(e, "MARGIN", &mx, &my);
      int along = 0, thick = 0;
      for (GuiElement* c : e->children) {
        // Only the box knows which direction runs along it, so it sizes the fill here; the fill's
        // own measuring stores nothing.
        if (c->cls == GuiClass::Fill) {
          // A fill takes the free space along its box unless it has a size there.
          int uw, uh;
          gui_user_size(c, m, &uw, &uh);
          c->natural_w = across ? std::max(0, uw) : 0;
          c->natural_h = across ? 0 : std::max(0, uh);
          c->expand_h = across && uw < 0;
          c->expand_v = !across && uh < 0;
        }
        along += size_arg(across, c);
        thick = std::max(thick, size_arg(!across, c));
        eh = eh || c->expand_h;
        ev = ev || c->expand_v;
      }
      // Gaps lie only between children. The empty check matters because size() - 1 is unsigned and
      // would wrap.
      if (!e->children.empty()) along += gap * static_cast<int>(e->children.size() - 1);
      w = (across ? along : thick) + 2 * mx;
      h = (across ? thick : along) + 2 * my;
      break;
    }
    case GuiClass::Frame:
    case GuiClass::Dialog: {
      const int b = e->cls == GuiClass::Frame ? m.frame_border : 0;
      // A frame or dialog takes its size and expand flags from its first child alone, as placing
      // does.
      if (!e->children.empty()) {
        GuiElement* c = e->children.front();
        w = c->natural_w;
        h = c->natural_h;
        eh = c->expand_h;
        ev = c->expand_v;
      }
      w += 2 * b;
      h += 2 * b;
      break;
    }
    case GuiClass::Canvas:
      eh = ev = true;
      break;
    case GuiClass::Fill:
      break;
    default:
      if (m.leaf_size) m.leaf_size(e, m, &w, &h);
      break;
  }
  if (e->cls != GuiClass::Fill) {
    int uw, uh;
    gui_user_size(e, m, &uw, &uh);
    // A user size replaces the computed one, even when it is smaller than the contents.
    if (uw >= 0) w = uw;
    if (uh >= 0) h = uh;
    e->natural_w = w;
    e->natural_h = h;
    int oh, ov;
    own_expand(e, &oh, &ov);
    // A container expands where a child does, unless it says otherwise.
    if (is_container(e)) {
      // "EXPAND" can only switch a direction off here; "YES" does not make a container expand when
      // no child does.
      e->expand_h = eh && oh != 0;
      e->expand_v = ev && ov != 0;
    } else {
      // Outside containers a set "EXPAND" decides both directions: a canvas with "HORIZONTAL"
      // stops expanding vertically.
      e->expand_h = oh >= 0 ? oh == 1 : eh;
      e->expand_v = ov >= 0 ? ov == 1 : ev;
    }
  }
}

void gui_layout_place(GuiElement* e, const GuiMetrics& m, int x, int y, int w, int h) {
  e->x = x;
  e->y = y;
  e->w = std::max(0, w);
  e->h = std::max(0, h);
  if (e->children.empty()) return;
  if (e->cls == GuiClass::Frame || e->cls == GuiClass::Dialog) {
    const int b = e->cls == GuiClass::Frame ? m.frame_border : 0;
    gui_layout_place(e->children.front(), m, x + b, y + b, e->w - 2 * b, e->h - 2 * b);
    return;
  }
  if (!is_box(e)) return;
  const bool across = e->cls == GuiClass::HBox;
  int gap = own_int(e, "GAP"), mx, my;
  own_pair(e, "MARGIN", &mx, &my);
  const int n = static_cast<int>(e->children.size());
  const int inner_along = (across ? e->w - 2 * mx : e->h - 2 * my) - gap * (n - 1);
  const int inner_thick = across ? e->h - 2 * my : e->w - 2 * mx;
  int natural = 0, expanders = 0;
  for (GuiElement* c : e->children) {
    natural += size_arg(across, c);
    if (across ? c->expand_h : c->expand_v) ++expanders;
  }
  // The free space (negative when the box is smaller than its contents) goes to the children
  // that expand, in equal parts, the remainder to the last of them.
  int free_space = inner_along - natural;
  // With 200 pixels inside, naturals totalling 129 and two expanding children, 71 are free: each
  // gets 35 and the last one more. Division truncates toward zero, so -7 splits into -3 and -4.
  int share = expanders ? free_space / expanders : 0;
  int rest = expanders ? free_space - share * expanders : 0;
  const char* align = gui_own_attribute(e, "ALIGNMENT");
  int pos = across ? x + mx : y + my;
  int seen = 0;
  for (GuiElement* c : e->children) {
    int along = size_arg(across, c);
    if (across ? c->expand_h : c->expand_v) {
      ++seen;
      along += share + (seen == expanders ? rest : 0);
      // A child cannot shrink below 0, so contents that are still too large run past the end of
      // the box.
      along = std::max(0, along);
    }
    // A child that expands over the box fills its inner thickness, which makes the alignment
    // offset 0.
    int thick = (across ? c->expand_v : c->expand_h) ? inner_thick : size_arg(!across, c);
    int offset = 0;
    if (gui_value_is(align, "ACENTER")) {
      offset = (inner_thick - thick) / 2;
    } else if (gui_value_is(align, across ? "ABOTTOM" : "ARIGHT")) {
      offset = inner_thick - thick;
    }
    if (across) {
      gui_layout_place(c, m, pos, y + my + offset, along, thick);
    } else {
      gui_layout_place(c, m, x + mx + offset, pos, thick, along);
    }
    pos += along + gap;
  }
}
