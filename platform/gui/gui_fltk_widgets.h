// Inside the GUI layer: the FLTK widgets behind the elements.
#pragma once

#include "platform/gui/gui_element.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Slider.H>

#include <vector>

// A dialog's window: its own layout runs on every size change.
class GuiWindow : public Fl_Double_Window {
 public:
  GuiWindow(GuiElement* dialog, int w, int h);
  void resize(int x, int y, int w, int h) override;
  GuiElement* dialog;
};

struct GuiNativeDialog {
  GuiWindow* window = nullptr;
  Fl_Menu_Bar* menu_bar = nullptr;
  // Holds the contents of a dialog that asked to scroll and is larger than the screen.
  Fl_Scroll* scroll = nullptr;
  std::vector<Fl_Menu_Item> menu_items;  // stays put once the menu bar holds it
};

// Button and toggle: a title or a picture ("IMAGE", "IMINACTIVE" while inactive).
class GuiButton : public Fl_Button {
 public:
  GuiButton(GuiElement* element, int x, int y, int w, int h);
  void draw() override;
  GuiElement* element;
};

// The horizontal valuator: a press moves the handle without a report, every pointer motion of
// a drag with the first button reports the value.
class GuiValuator : public Fl_Slider {
 public:
  GuiValuator(GuiElement* element, int x, int y, int w, int h);
  int handle(int event) override;
  GuiElement* element;

 private:
  double value_at(int pointer_x) const;
};

// The OpenGL canvas: its own context; the program's "ACTION" draws and swaps.
class GuiGlCanvas : public Fl_Gl_Window {
 public:
  GuiGlCanvas(GuiElement* element, int x, int y, int w, int h);
  void show() override;
  void flush() override;
  void draw() override;
  int handle(int event) override;
  // False when no fitting pixel format or context could be had: then it draws nothing.
  bool usable = true;
  GuiElement* element;

 private:
  int reported_w = -1, reported_h = -1;
};

// The dialogs' font, near the size of the usual desktop dialog font; "SIZE" counts in its
// average character width and its height.
constexpr Fl_Font kDialogFont = FL_HELVETICA;
constexpr int kDialogFontSize = 12;
int gui_char_width();
int gui_char_height();

// Lays out a shown dialog's widgets for its window's present size.
void gui_fltk_layout(GuiElement* dialog);

// Pictures shared by the widgets.
void gui_draw_image(GuiElement* image, int x, int y, Fl_Color face);
GuiElement* gui_image_named(const char* name);
